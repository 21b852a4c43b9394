#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// What the terminal multiplexers say about their panes, read to find the pane a session runs in by the
/// session's terminal device. Only ids in the multiplexer's own form come out, so nothing read here can
/// become an option or another kind of target when it is passed back.
namespace DodiTerminalPanes {

struct TmuxPane {
    /// "%N".
    std::string id;
    /// "$N", the session holding the pane.
    std::string session;
    bool operator==(const TmuxPane&) const = default;
};

/// The format of `tmux list-panes -a -F` that `tmuxPane` reads.
inline constexpr const char* tmuxPaneFormat = "#{pane_tty} #{pane_id} #{session_id}";
/// The pane whose terminal is the device; none when no line names it or its ids are not tmux's own.
std::optional<TmuxPane> tmuxPane(std::string_view listing, std::string_view device);
/// The terminal devices of `tmux list-clients -F '#{client_tty}'`, lines that are no device left out.
std::vector<std::string> tmuxClients(std::string_view listing);
/// The id of the pane whose terminal is the device, from `wezterm cli list --format json`.
std::optional<std::string> wezTermPane(std::string_view listing, std::string_view device);

} // namespace DodiTerminalPanes

} // namespace quillabode
