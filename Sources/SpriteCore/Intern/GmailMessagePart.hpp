#pragma once

#include "Foundation/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode {

/// One MIME part of a message as the mail API sends it.
struct GmailMessagePart {
    /// Deeper nesting than this is refused while decoding, so that walking a part never runs out of stack.
    static constexpr int maxDepth = 64;

    std::optional<std::string> mimeType;
    /// The part's own headers, name and value, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    /// The body's base64url data, when it has some.
    std::optional<std::string> data;
    std::vector<GmailMessagePart> parts;

    /// Throws InternDecodingError when a required key is missing or has another JSON type.
    static GmailMessagePart fromJson(const Json& json, int depth = 0);

    /// The first text/plain body that decodes, or the text parts of the children joined by line feeds.
    std::string plainText() const;
    /// The same for text/html bodies, cleaned to plain text.
    std::string htmlText() const;
    /// The value of the first own header with this name, letter case ignored; empty when there is none.
    std::string header(std::string_view name) const;

    /// base64url body data to UTF-8 text. `text` is false when the bytes decoded but are not UTF-8.
    struct Decoded {
        bool base64 = false;
        bool text = false;
        std::string value;
    };
    static Decoded decodeBody(std::string_view data);

    /// Scripts and styles removed, line-break tags made line feeds, every other tag removed, six entities
    /// decoded, and the ends trimmed. Linear in the length of the text, whatever the text holds.
    static std::string cleanedHTML(std::string_view html);
};

} // namespace quillabode
