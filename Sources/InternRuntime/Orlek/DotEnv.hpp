#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode::orlek {

/// The value of `key` in the text of a ".env" file: the first line that starts with exactly `key=`
/// (no blanks before the key or around "="), its rest stripped of blanks and quotes at both ends.
/// An empty value gives nothing and later lines are not consulted. A carriage return before a line
/// feed counts as part of the line end, so files written on other systems read the same.
std::optional<std::string> dotEnvValue(std::string_view text, std::string_view key);

} // namespace quillabode::orlek
