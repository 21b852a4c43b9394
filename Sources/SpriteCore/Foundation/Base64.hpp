#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Standard Base64 (RFC 4648 alphabet with "+" and "/", padded).
namespace Base64 {

std::string encode(std::string_view bytes);

/// Strict: nullopt for any character outside the alphabet (line breaks and spaces included), missing
/// padding or trailing text.
std::optional<std::string> decode(std::string_view text);

} // namespace Base64

} // namespace quillabode
