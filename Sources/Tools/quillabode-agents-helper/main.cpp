// The program the installed hook and status-line scripts start for every event:
//   quillabode-agents-helper hook-run        (the hook's input on standard input)
//   quillabode-agents-helper statusline [command]
// It is started once per hooked event and per status-line refresh, so it links only what those two need
// (no ICU, libsodium or Qt): its start is most of a hook run's cost.
#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Foundation/CommandLine.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quillabode;

namespace {

constexpr std::string_view usage = "usage: quillabode-agents-helper hook-run | statusline [command]\n"
                                   "  Started by the coding agents' hook and status-line scripts that Quillabode\n"
                                   "  installs; the event or status comes on standard input.\n";

} // namespace

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (action == "hook-run") {
        DodiAgentHook::run(std::cin);
        return 0;
    }
    if (action == "statusline") {
        const char* out = std::getenv("QB_OUT");
        return ClaudeStatusLineConnector::run(std::cin, out ? out : "",
                                              std::vector<std::string>(argv + 2, argv + argc));
    }
    if (const int status = CommandLine::answer(action, "quillabode-agents-helper", usage); status >= 0) return status;
    return CommandLine::printUsage(usage, false);
}
