// The program the installed hook and status-line scripts start for every event:
//   quillabode-agents-helper hook-run        (the hook's input on standard input)
//   quillabode-agents-helper statusline [command]
// It is started once per hooked event and per status-line refresh, so it links only what those two need
// (no ICU, libsodium or Qt): its start is most of a hook run's cost.
#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentHook.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quillabode;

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
    std::cerr << "usage: quillabode-agents-helper hook-run | statusline [command]\n";
    return 2;
}
