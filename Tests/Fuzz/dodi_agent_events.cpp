// Lines of the agent events file: any bytes give events that keep the line rules, and the session table
// folded from them stays within its caps.
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentState.hpp"
#include "Dodi/DodiAgentTarget.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto events = DodiAgentEvent::parseLines(bytes);
    if (events.size() > DodiAgentEvent::maximumLines) std::abort();
    for (const auto& event : events) {
        if (!std::isfinite(event.timestamp) || !(event.timestamp > 0)) std::abort();
        if (event.sessionID.empty() || event.sessionID.size() > 128) std::abort();
        if (event.tty && DodiAgentTarget::parseTTY(*event.tty) != event.tty) std::abort();
        if (event.cwd && !DodiAgentTarget::validDirectoryMetadata(*event.cwd)) std::abort();
        const auto target = DodiAgentTarget::choose(event.terminalBundleID, event.tty, event.projectDirectory());
        // Only a canonical device ever reaches a script.
        if (target && target->appleScript() && DodiAgentTarget::parseTTY(target->tty) != target->tty) std::abort();
        (void)event.project();
        (void)event.phrase();
    }
    DodiAgentState state;
    state.ingest(events, 1'767'225'600);
    state.ingest(events, 1'767'229'200);
    if (state.latest.size() > DodiAgentState::capacity || state.seen.size() > DodiAgentState::capacity) std::abort();
    const auto live = state.sessions(1'767'229'200);
    if (live.size() > state.latest.size()) std::abort();
    return 0;
}
