#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Quoting for a POSIX shell as both installers write their commands.
namespace DodiShellQuoting {

/// The text in single quotes, each single quote in it written as '"'"'.
std::string quoted(std::string_view text);
/// The outer quotes removed and each '"'"' turned back into one single quote; nullopt when the text is not
/// in single quotes.
std::optional<std::string> unquoted(std::string_view text);

} // namespace DodiShellQuoting

} // namespace quillabode
