#pragma once

#include "Focus/FocusTimer.hpp"

#include <optional>
#include <string_view>

namespace quillabode {

/// The rules of the link between the focus light and Do Not Disturb: two commands the user installs
/// once, one turning Do Not Disturb on and one turning it off.
namespace FocusModeLink {

inline constexpr std::string_view onShortcut = "Quillabode Focus On";
inline constexpr std::string_view offShortcut = "Quillabode Focus Off";

enum class Command { on, off };

/// The name of the command to run.
std::string_view shortcut(Command command);

/// True exactly while a focus phase runs.
bool isFocusing(const FocusTimer& timer);

/// What to run: on when wanted and not yet owned, off when owned and no longer wanted.
std::optional<Command> command(bool enabled, bool focusing, bool owned);

/// True when both names appear as lines of the list (any line break; spaces and tabs around a
/// name ignored; letter case counts).
bool installed(std::string_view list);

} // namespace FocusModeLink

} // namespace quillabode
