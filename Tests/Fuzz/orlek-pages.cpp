// Text for the pixel-font dialog box: pages are ASCII, never empty, and every line fits the width.
#include "Orlek/PixelFont.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode::orlek;

// Takes the page size from the first two bytes and lays out the rest, then measures every page
// again by hand.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Gives 1 to 64 columns, and below 1 to 8 lines, never zero: a byte of 200 makes 9 columns.
    const int width = data[0] % 64 + 1;
    const int lines = data[1] % 8 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    for (char c : cleanForPixelFont(text))
        if (static_cast<unsigned char>(c) > 0x7F) std::abort();

    const auto pages = paginate(text, width, lines);
    // Holds for empty text too, when size is 2.
    if (pages.empty()) std::abort();
    for (const std::string& page : pages) {
        // Starts at one because a page without a newline is still a line.
        int lineCount = 1;
        std::size_t lineLength = 0;
        for (char c : page) {
            if (static_cast<unsigned char>(c) > 0x7F) std::abort();
            if (c == '\n') {
                ++lineCount;
                lineLength = 0;
            } else if (++lineLength > static_cast<std::size_t>(width)) {
                std::abort();
            }
        }
        if (lineCount > lines) std::abort();
    }
    return 0;
}
