#include "Remote/WebAddress.hpp"

#include <cctype>

namespace quillabode {

namespace {

bool isAllowed(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejects control characters, space, DEL and all non-ASCII bytes. The unsigned cast matters
    // where char is signed, since bytes from 0x80 up would be negative there.
    if (byte <= 0x20 || byte >= 0x7f) return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}': return false;
    default: return true;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> WebAddress::percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 fails it, while "%41" passes and
        // gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    for (const char c : text)
        if (!isAllowed(c)) return std::nullopt;
    // Only the validity of the escapes counts here; the parts below stay encoded.
    if (!percentDecoded(text)) return std::nullopt;

    WebAddress address;
    address.text = std::string(text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    address.scheme = std::string(text.substr(0, colon));
    for (const char c : address.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);

    // The fragment goes first because a "?" after "#" belongs to it, and the query goes before the
    // path because it may contain "/".
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        address.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const auto slash = rest.find('/');
    // Without a slash the position is npos, so the authority is all that remains and the path
    // stays empty.
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) address.path = std::string(rest.substr(slash));

    // The last "@" ends the user part, so "a@b@host" leaves "host". An empty user part, as in
    // "@host", still sets hasUser.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        address.hasUser = true;
        authority = authority.substr(at + 1);
    }
    std::string_view portText;
    // A bracketed host may itself hold colons, so the port is sought only after "]". "[::1]:8080"
    // gives the host "[::1]", brackets kept, and port 8080.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            if (portText.empty()) return std::nullopt;
        }
        address.host = std::string(authority.substr(0, close + 1));
    } else {
        // The first colon ends the host; in "a:b:1" the port text is "b:1", which fails the digit
        // check below.
        const auto portColon = authority.find(':');
        if (portColon != std::string_view::npos) {
            portText = authority.substr(portColon + 1);
            if (portText.empty()) return std::nullopt;
        }
        address.host = std::string(authority.substr(0, portColon));
        for (const char c : address.host)
            if (c == '[' || c == ']') return std::nullopt;
    }
    if (!portText.empty()) {
        // Five digits reach at most 99999, so the sum cannot overflow an int. Leading zeros count
        // too: "000080" is refused.
        if (portText.size() > 5) return std::nullopt;
        int port = 0;
        for (const char c : portText) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port > 65535) return std::nullopt;
        address.port = port;
    }
    return address;
}

std::optional<WebAddress> WebAddress::https(std::string_view text) {
    auto address = parse(text);
    // The scheme keeps its letter case, so "HTTPS" does not match. parse lets an empty host
    // through; it is refused here.
    if (!address || address->scheme != "https" || address->host.empty() || address->hasUser) return std::nullopt;
    return address;
}

} // namespace quillabode
