// What tmux and WezTerm print about their panes and clients: whatever they print, only ids in the
// multiplexer's own form and terminal devices come out, and only for the device asked about.
#include "Dodi/DodiAgentTarget.hpp"
#include "Dodi/DodiTerminalPanes.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool signedNumber(const std::string& text, char sign) {
    return text.size() > 1 && text.front() == sign &&
           std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first line is the device asked about, the rest the listing.
    const auto cut = bytes.find('\n');
    const std::string device = cut == std::string::npos ? "/dev/pts/3" : bytes.substr(0, cut);
    const std::string listing = cut == std::string::npos ? bytes : bytes.substr(cut + 1);

    if (const auto pane = DodiTerminalPanes::tmuxPane(listing, device)) {
        if (!signedNumber(pane->id, '%') || !signedNumber(pane->session, '$')) std::abort();
        if (listing.find(device + " " + pane->id + " " + pane->session) == std::string::npos) std::abort();
    }
    for (const auto& client : DodiTerminalPanes::tmuxClients(listing))
        if (DodiAgentTarget::parseTTY(client) != client) std::abort();
    if (const auto pane = DodiTerminalPanes::wezTermPane(listing, device)) {
        if (pane->empty() || !std::all_of(pane->begin(), pane->end(), [](char c) { return c >= '0' && c <= '9'; }))
            std::abort();
    }
    return 0;
}
