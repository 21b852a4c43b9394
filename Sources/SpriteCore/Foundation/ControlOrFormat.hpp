#pragma once

#include <cstddef>
#include <functional>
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

/// Whether the text is valid UTF-8 and `keep` holds for every one of its code points.
bool everyCodePoint(std::string_view text, const std::function<bool(char32_t)>& keep);

} // namespace UnicodeText

} // namespace quillabode
