#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// An absolute URL split into its parts. Only printable ASCII without spaces, quotes, angle brackets,
/// braces, "|", "\", "^" or "`" is accepted, and every "%" must start a two-digit hex escape.
struct WebAddress {
    /// The text as given.
    std::string text;
    /// As written (letter case kept).
    std::string scheme;
    bool hasUser = false;
    std::string host;
    std::optional<int> port;
    /// Raw, still percent-encoded; empty when the address has none.
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<WebAddress> parse(std::string_view text);

    /// The address when it is absolute, its scheme is exactly "https", it has a host and no user or
    /// password; otherwise none.
    static std::optional<WebAddress> https(std::string_view text);

    /// Percent escapes decoded; none when an escape is malformed.
    static std::optional<std::string> percentDecoded(std::string_view text);
};

} // namespace quillabode
