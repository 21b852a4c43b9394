// What the coding agents hand the meter's scripts on standard input, and the files those scripts rewrite:
// a line the hook writes is always one the events reader keeps, the events file stays within 200 lines, and
// a status input and a settings document never break the status-line helper.
#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentHook.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const double now = 1'767'225'600.5;
    for (auto agent : {DodiProvider::claude, DodiProvider::codex}) {
        for (bool project : {false, true}) {
            const DodiAgentHook::Host host{"com.microsoft.VSCode.helper", "pts/3"};
            const auto line = DodiAgentHook::eventLine(bytes, agent, project, host, now);
            if (!line) continue;
            if (line->size() > 2048 || line->find('\n') != std::string::npos) std::abort();
            if (!DodiAgentEvent::parse(*line)) std::abort();
        }
    }
    const auto file = DodiAgentHook::appendedFile(bytes, "{}");
    if (std::count(file.begin(), file.end(), '\n') > 200 || !file.ends_with("{}\n")) std::abort();

    const auto limits = ClaudeStatusLineConnector::rateLimitsText(bytes, 1'767'225'600);
    if (!parseJson(limits)) std::abort();
    (void)ClaudeStatusLineConnector::displayName(bytes);
    const ClaudeStatusLineConnector connector("/home/ann", "/home/ann/limits.json", "/usr/bin/quillabode-agents");
    if (const auto settings = parseJson(bytes)) (void)connector.classify(*settings);
    return 0;
}
