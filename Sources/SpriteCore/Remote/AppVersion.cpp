#include "Remote/AppVersion.hpp"

#include <charconv>
#include <limits>

namespace quillabode {

std::optional<AppVersion> AppVersion::parse(std::string_view text) {
    AppVersion version;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Checked before the write below, so a fifth component cannot run past the array; the
        // empty piece catches "", "1..2" and "1.".
        if (count == version.parts.size() || piece.empty()) return std::nullopt;
        for (const char c : piece)
            if (c < '0' || c > '9') return std::nullopt;
        std::int64_t value = 0;
        // from_chars would accept a minus sign, which the digit check has already refused; an
        // error here means overflow.
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        version.parts[count++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return version;
}

} // namespace quillabode
