#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// Text the dialog box's ASCII pixel font can draw: typographic punctuation made plain, Markdown emphasis,
/// code marks and heading marks removed, tabs as two spaces, every other non-ASCII character dropped.
std::string cleanForPixelFont(std::string_view text);

/// The cleaned text word-wrapped at `width` characters and cut into pages of `lines` lines joined by "\n".
/// Never empty: text with nothing to show is one empty page. Widths and line counts below 1 count as 1.
std::vector<std::string> paginate(std::string_view text, int width, int lines);

} // namespace quillabode::orlek
