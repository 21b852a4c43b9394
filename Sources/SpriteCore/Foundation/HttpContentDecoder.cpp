/*
 * Turns a response body into plain bytes piece by piece, copying it for identity and running it
 * through zlib for gzip and deflate. The constructor picks the path: without an inflater, bytes
 * are appended as they are. The zlib state lives across calls, so pieces must be passed in the
 * order they arrive. The first failure is kept in the error text, which makes each later decode
 * return false.
 */
#include "Foundation/HttpContentDecoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quillabode {

namespace {

constexpr const char* trailingBytes = "bytes follow the end of the body's compressed data";

/// The value without surrounding white space, in lower case (encoding names are ASCII and case-insensitive).
std::string encodingName(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return name;
}

/// Whether a body's first two bytes open a zlib stream (a deflate method, a window zlib can hold and a header
/// check that adds up) or a gzip one; anything else sent as "deflate" is taken for bare deflate data.
bool framed(unsigned char first, unsigned char second) {
    // The bytes 0x78 0x9C pass: the low nibble is 8, the high one is 7, and 0x78 * 256 + 0x9C =
    // 30876 = 31 * 996.
    const bool zlib = (first & 0x0F) == 8 && (first >> 4) <= 7 && (first * 256 + second) % 31 == 0;
    const bool gzip = first == 0x1f && second == 0x8b;
    return zlib || gzip;
}

} // namespace

// The zlib stream and what has to be remembered between pieces. inflateEnd runs only if the
// initialisation succeeded, and copying is ruled out because zlib's internal state belongs to this
// one z_stream.
struct HttpContentDecoder::Inflater {
    explicit Inflater(bool deflate) : undecided(deflate) {
        // Either header, zlib's or gzip's: servers send both, and for "deflate" bare data as well.
        ready = inflateInit2(&stream, MAX_WBITS + 32) == Z_OK;
    }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
    bool ready = false;
    /// "deflate" whose first two bytes have not all come yet: they tell whether it has a frame.
    bool undecided = false;
    // Holds the first byte of a "deflate" body while the second is awaited.
    std::string head;
    // Set by the first non-empty piece; it lets complete() tell an empty body from one cut short.
    bool started = false;
    bool ended = false;
    // Compressed bytes taken in and bytes given out, over all calls; their ratio is checked for
    // bodies without a limit.
    std::size_t sent = 0;
    std::size_t inflated = 0;
};

HttpContentDecoder::HttpContentDecoder(std::string_view contentEncoding) {
    const std::string name = encodingName(contentEncoding);
    // With no inflater and no error, decode() copies the bytes unchanged.
    if (isIdentity(name)) return;
    if (name != "gzip" && name != "x-gzip" && name != "deflate") {
        error_ = "the body's content encoding \"" + name + "\" is not one this client reads";
        return;
    }
    inflater_ = std::make_unique<Inflater>(name == "deflate");
    if (!inflater_->ready) error_ = "the body's compressed data cannot be read: zlib did not start";
}

HttpContentDecoder::~HttpContentDecoder() = default;

bool HttpContentDecoder::isIdentity(std::string_view contentEncoding) {
    const std::string name = encodingName(contentEncoding);
    return name.empty() || name == "identity";
}

bool HttpContentDecoder::decode(std::string_view bytes, std::string& body, std::size_t limit) {
    if (!error_.empty()) return false;
    if (inflater_) return inflate(bytes, body, limit);
    // With a limit of 100 and 90 bytes in the body, 10 more fit. The min keeps the unsigned
    // subtraction from wrapping when the body is already longer than the limit.
    const std::size_t room = limit == 0 ? bytes.size() : limit - std::min(limit, body.size());
    body.append(bytes.substr(0, room));
    return true;
}

bool HttpContentDecoder::inflate(std::string_view bytes, std::string& body, std::size_t limit) {
    Inflater& inflater = *inflater_;
    if (bytes.empty()) return true;
    inflater.started = true;
    std::string joined;
    if (inflater.undecided) {
        if (inflater.head.size() + bytes.size() < 2) {
            inflater.head.append(bytes);
            return true;
        }
        // The held byte has to go in front of the new ones. The joined string is declared outside
        // this block because bytes points into it until the function returns.
        if (!inflater.head.empty()) {
            joined = std::move(inflater.head);
            joined.append(bytes);
            bytes = joined;
        }
        inflater.undecided = false;
        // Negative window bits switch zlib to bare deflate data. This happens before any input
        // reaches the stream, so nothing is lost by the reset.
        if (!framed(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])) &&
            inflateReset2(&inflater.stream, -MAX_WBITS) != Z_OK) {
            error_ = "the body's compressed data cannot be read: zlib did not start";
            return false;
        }
    }
    // Empty pieces returned above, so reaching this after the end means there really are extra
    // bytes.
    if (inflater.ended) {
        error_ = trailingBytes;
        return false;
    }
    // avail_in is a uInt; a larger size would be cut off by the cast below.
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        error_ = "a piece of the body is too large to inflate at once";
        return false;
    }
    inflater.sent += bytes.size();
    z_stream& stream = inflater.stream;
    // The stream points into the caller's bytes only for this call; each call sets the input anew,
    // so what a reached limit left unread is dropped. The cast is there because next_in is not a
    // pointer to const by default.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::array<char, 16 * 1024> buffer;
    while (limit == 0 || body.size() < limit) {
        // Never offers zlib more space than the limit leaves, so the body cannot grow past it.
        const std::size_t room = limit == 0 ? buffer.size() : std::min(buffer.size(), limit - body.size());
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(room);
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = room - stream.avail_out;
        body.append(buffer.data(), produced);
        inflater.inflated += produced;
        if (result == Z_STREAM_END) {
            inflater.ended = true;
            if (stream.avail_in == 0) return true;
            error_ = trailingBytes;
            return false;
        }
        // Z_BUF_ERROR only means that no progress was possible and is not damage. Any other
        // result, such as a call for a preset dictionary, ends decoding.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            error_ = std::string("the body's compressed data is damaged") +
                     (stream.msg ? ": " + std::string(stream.msg) : "");
            return false;
        }
        // With 12,000,000 bytes inflated, past the threshold of 10,485,760, the division by 40
        // gives 300,000: a body that sent 200,000 bytes is refused, one that sent 400,000 goes on.
        // Dividing instead of multiplying avoids overflow.
        if (limit == 0 && inflater.inflated > unlimitedThreshold &&
            inflater.inflated / unlimitedRatio > inflater.sent) {
            error_ = "the body inflates far beyond what was sent";
            return false;
        }
        // All taken and nothing more to give until more comes, or no progress possible.
        if ((stream.avail_in == 0 && stream.avail_out != 0) || result == Z_BUF_ERROR) return true;
    }
    return true;
}

bool HttpContentDecoder::complete() const {
    // A compressed body that never sent a byte counts as complete. One stopped by the limit does
    // not, unless zlib had already reported the end of the stream.
    return error_.empty() && (!inflater_ || !inflater_->started || inflater_->ended);
}

} // namespace quillabode
