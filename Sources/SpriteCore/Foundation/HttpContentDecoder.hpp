#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillabode {

/// Undoes a response body's content encoding as the body arrives: none ("identity"), "gzip" or "deflate" (with
/// zlib's frame or bare, as servers send either). It inflates only as far as it is asked to, so a body that
/// inflates a thousandfold costs no more than what is kept of it.
class HttpContentDecoder {
public:
    /// The encodings it reads, as a request's Accept-Encoding value.
    static constexpr std::string_view accepted = "gzip, deflate";
    /// Past this many inflated bytes, a body without a limit that inflates more than `unlimitedRatio` times what
    /// was sent is refused: nothing real compresses that well, and its inflated copy would fill the memory.
    static constexpr std::size_t unlimitedThreshold = 10 * 1024 * 1024;
    static constexpr std::size_t unlimitedRatio = 40;

    /// A decoder for the body of a response with this Content-Encoding value (empty when it has none).
    explicit HttpContentDecoder(std::string_view contentEncoding);
    ~HttpContentDecoder();
    HttpContentDecoder(const HttpContentDecoder&) = delete;
    HttpContentDecoder& operator=(const HttpContentDecoder&) = delete;

    /// Whether a body with this Content-Encoding value is sent as it is.
    static bool isIdentity(std::string_view contentEncoding);

    /// Decodes the body's next bytes onto `body`, until `body` holds `limit` bytes (0: no limit); the rest of the
    /// bytes is dropped, since the body is then longer than wanted. False, and error() says why, when the bytes are
    /// not in the encoding or the encoding is not one it reads; every later call is false as well.
    bool decode(std::string_view bytes, std::string& body, std::size_t limit);

    /// Whether the bytes decoded so far end where the encoded body does: false for compressed data cut short.
    bool complete() const;

    /// Why decoding failed; empty while it has not.
    const std::string& error() const { return error_; }

private:
    struct Inflater;

    bool inflate(std::string_view bytes, std::string& body, std::size_t limit);

    std::unique_ptr<Inflater> inflater_;
    std::string error_;
};

} // namespace quillabode
