#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace quillabode {

namespace UnicodeText {

/// A code point of the general categories Cc (control, C0 and C1) or Cf (format: the bidirectional marks,
/// embeddings, overrides and isolates among them), as of Unicode 15.0.
bool isControlOrFormat(char32_t c);

/// Text from outside fit to show: every control and format code point removed, all others kept in order
/// (nothing trimmed), invalid bytes as U+FFFD, at most `maxScalars` code points.
std::string withoutControlOrFormat(std::string_view text,
                                   std::size_t maxScalars = std::numeric_limits<std::size_t>::max());

} // namespace UnicodeText

} // namespace quillabode
