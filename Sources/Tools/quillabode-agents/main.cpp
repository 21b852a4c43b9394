// Connects the meter's hooks and status line to the coding agents without the settings window:
//   quillabode-agents connect claude|codex [--project]
//   quillabode-agents disconnect claude|codex
//   quillabode-agents status claude|codex
// The installed scripts start quillabode-agents-helper. Scripts installed by earlier versions call this program
// with "hook-run", "hook-event" (their shell holds the events lock itself) or "statusline [command]", which it
// still serves; "connect" on a connected agent replaces such scripts, unless edited, by today's.
#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentConnector.hpp"
#include "Dodi/DodiAgentFiles.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Dodi/DodiInstallLock.hpp"
#include "Foundation/CommandLine.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

constexpr std::string_view usageText = "usage: quillabode-agents connect claude|codex [--project]\n"
                                       "       quillabode-agents disconnect claude|codex\n"
                                       "       quillabode-agents status claude|codex\n";

int usage() { return CommandLine::printUsage(usageText, false); }

std::string describe(const ClaudeStatusLineConnector::Status& status) {
    using Kind = ClaudeStatusLineConnector::Status::Kind;
    switch (status.kind) {
    case Kind::notConnected: return "not connected";
    case Kind::connected: return "connected";
    case Kind::connectedWrapping: return "connected, wrapping " + status.wrapped;
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return usage();
    const std::string& action = arguments[0];
    if (const int status = CommandLine::answer(action, "quillabode-agents", usageText); status >= 0) return status;

    if (action == "hook-run" || action == "hook-event") {
        DodiAgentHook::run(std::cin, action == "hook-run");
        return 0;
    }
    if (action == "statusline") {
        const char* out = std::getenv("QB_OUT");
        return ClaudeStatusLineConnector::run(std::cin, out ? out : "",
                                              std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    }

    if (arguments.size() < 2) return usage();
    if (const int status = CommandLine::answer(arguments[1], "quillabode-agents", usageText); status >= 0)
        return status;
    const auto agent = dodiProviderFromString(arguments[1]);
    if (!agent) return usage();
    bool includeProject = false;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (const int status = CommandLine::answer(arguments[i], "quillabode-agents", usageText); status >= 0)
            return status;
        if (arguments[i] == "--project" && action == "connect")
            includeProject = true;
        else
            return usage();
    }
    const auto hooks = DodiAgentConnector::standard(*agent);
    const auto statusLine = ClaudeStatusLineConnector::standard();
    const bool claude = *agent == DodiProvider::claude;
    try {
        // Several connects and disconnects at once run one after another, each from start to end.
        std::optional<DodiInstallLock> lock;
        if (action == "connect" || action == "disconnect") lock.emplace(hooks.support());
        if (action == "connect") {
            hooks.updateScript();
            hooks.connect(includeProject);
            if (claude) {
                statusLine.updateScript({DodiAgentFiles::earlierHelper()});
                statusLine.connect();
            }
        } else if (action == "disconnect") {
            // The status line went in last, so it comes out first: an untouched file gets its bytes back.
            if (claude) statusLine.disconnect();
            hooks.disconnect();
        } else if (action != "status") {
            return usage();
        }
        std::cout << "hooks: " << (hooks.connected() ? "connected" : "not connected");
        if (hooks.connected()) std::cout << (hooks.includesProject() ? " (with project folders)" : "");
        std::cout << "\n";
        if (claude) std::cout << "status line: " << describe(statusLine.status()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "quillabode-agents: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
