/*
 * Finds the pane that belongs to a terminal device in what tmux and WezTerm print. The tmux texts
 * are taken line by line through nextLine, the WezTerm listing is parsed as JSON. Entries of
 * another form are skipped and the search goes on, so an unusable listing ends in nullopt or an
 * empty list.
 */
#include "Dodi/DodiTerminalPanes.hpp"

#include "Dodi/DodiAgentTarget.hpp"
#include "Foundation/Json.hpp"

#include <algorithm>

namespace quillabode::DodiTerminalPanes {

namespace {

bool allDigits(std::string_view text) {
    // Eighteen digits at most keep the number within a signed 64-bit integer.
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A sign and a number: tmux's own id of a pane ('%') or a session ('$').
bool isTmuxID(std::string_view text, char sign) {
    return text.size() > 1 && text.front() == sign && allDigits(text.substr(1));
}

std::string_view nextLine(std::string_view& rest) {
    // Without a line feed find gives npos, which min turns into the length of the rest, so the
    // last line needs no line feed.
    const auto end = std::min(rest.find('\n'), rest.size());
    const auto line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return line;
}

} // namespace

std::optional<TmuxPane> tmuxPane(std::string_view listing, std::string_view device) {
    if (device.empty()) return std::nullopt;
    while (!listing.empty()) {
        const auto line = nextLine(listing);
        const auto first = line.find(' ');
        if (first == std::string_view::npos || line.substr(0, first) != device) continue;
        const auto second = line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        const auto id = line.substr(first + 1, second - first - 1);
        // All that follows the second blank: a fourth field would leave a blank in it, which
        // isTmuxID refuses.
        const auto session = line.substr(second + 1);
        if (isTmuxID(id, '%') && isTmuxID(session, '$')) return TmuxPane{std::string(id), std::string(session)};
    }
    return std::nullopt;
}

std::vector<std::string> tmuxClients(std::string_view listing) {
    std::vector<std::string> result;
    while (!listing.empty()) {
        const std::string client(nextLine(listing));
        // The line must come back from parseTTY unchanged; a device that it would have to rewrite
        // is dropped.
        if (DodiAgentTarget::parseTTY(client) == client) result.push_back(client);
    }
    return result;
}

std::optional<std::string> wezTermPane(std::string_view listing, std::string_view device) {
    const auto document = parseJson(listing);
    if (!document || !document->is_array() || device.empty()) return std::nullopt;
    for (const auto& pane : *document) {
        const auto* tty = json_read::member(pane, "tty_name");
        const auto* id = json_read::member(pane, "pane_id");
        if (!tty || !id || json_read::string(*tty) != device) continue;
        const auto number = json_read::int64(*id);
        // A negative or non-integer id does not end the search, as a later pane may name the same
        // device.
        if (number && *number >= 0) return std::to_string(*number);
    }
    return std::nullopt;
}

} // namespace quillabode::DodiTerminalPanes
