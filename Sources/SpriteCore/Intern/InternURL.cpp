/*
 * Writes and reads the query part of a URL. Both directions keep separators apart from content:
 * query encodes each name and value before adding its own "&" and "=", and queryItems splits on
 * those characters before decoding.
 */
#include "Intern/InternURL.hpp"

#include "Remote/WebAddress.hpp"

namespace quillabode::InternURL {

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A negative char would shift to a negative index into hex. As unsigned, byte 0xC3 gives
        // hex[12] and hex[3], written "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }
    return out;
}

std::string query(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += percentEncoded(name);
        out += '=';
        out += percentEncoded(value);
    }
    return out;
}

std::optional<std::vector<QueryItem>> queryItems(std::string_view text) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('&', start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        QueryItem item;
        // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c". Without
        // one, substr takes the whole piece as the name.
        const auto equals = piece.find('=');
        auto name = WebAddress::percentDecoded(piece.substr(0, equals));
        if (!name) return std::nullopt;
        item.name = std::move(*name);
        if (equals != std::string_view::npos) {
            auto value = WebAddress::percentDecoded(piece.substr(equals + 1));
            if (!value) return std::nullopt;
            item.value = std::move(*value);
        }
        items.push_back(std::move(item));
        // Tested after the push, so the last piece is kept too. For "a&" start becomes 2, the
        // text's size, which substr still accepts, and a second pass handles an empty piece.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

} // namespace quillabode::InternURL
