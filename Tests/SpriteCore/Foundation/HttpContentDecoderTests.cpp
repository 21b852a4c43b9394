#include "Foundation/HttpContentDecoder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

using namespace quillabode;

namespace {

/// The bytes compressed with zlib's header (`windowBits` 15) or gzip's (31).
std::string compressed(const std::string& data, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string gzip(const std::string& data) { return compressed(data, 31); }

/// Letters that compress only about two to one.
std::string letters(std::size_t size) {
    std::string text(size, 'a');
    std::uint32_t state = 12345;
    for (char& letter : text) {
        state = state * 1103515245u + 12345u;
        letter = static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

} // namespace

TEST(HttpContentDecoder, DecodesEachEncodingWholeOrInPieces) {
    const std::string text = letters(100000);
    struct Case {
        const char* encoding;
        std::string sent;
    };
    const Case cases[] = {{"", text},
                          {"identity", text},
                          {"gzip", gzip(text)},
                          {" GZip ", gzip(text)},
                          {"x-gzip", gzip(text)},
                          {"deflate", compressed(text, 15)},
                          // Some servers send gzip's frame for "deflate".
                          {"deflate", gzip(text)}};
    for (const auto& c : cases) {
        for (const std::size_t piece : {c.sent.size(), std::size_t{7}, std::size_t{1}}) {
            HttpContentDecoder decoder(c.encoding);
            std::string body;
            for (std::size_t at = 0; at < c.sent.size(); at += piece)
                ASSERT_TRUE(decoder.decode(std::string_view(c.sent).substr(at, piece), body, 0))
                    << c.encoding << " " << decoder.error();
            EXPECT_EQ(body, text) << c.encoding << " in pieces of " << piece;
            EXPECT_TRUE(decoder.complete()) << c.encoding;
        }
    }
}

TEST(HttpContentDecoder, StopsAtTheLimit) {
    // 16 MiB of zeros arrive as some 16 KiB; only what the limit asks for is inflated.
    const std::string zeros = gzip(std::string(16 * 1024 * 1024, '\0'));
    ASSERT_LT(zeros.size(), 20000u);
    for (const char* encoding : {"gzip", ""}) {
        HttpContentDecoder decoder(encoding);
        std::string body;
        const std::string& sent = *encoding == '\0' ? std::string(5000, 'x') : zeros;
        EXPECT_TRUE(decoder.decode(sent, body, 1001)) << encoding;
        EXPECT_EQ(body.size(), 1001u) << encoding;
        EXPECT_TRUE(decoder.decode(sent, body, 1001)) << encoding;
        EXPECT_EQ(body.size(), 1001u) << encoding << ": nothing past the limit";
    }
}

TEST(HttpContentDecoder, ABodyThatInflatesFarBeyondWhatWasSentIsRefusedWithoutALimit) {
    HttpContentDecoder bomb("gzip");
    std::string body;
    EXPECT_FALSE(bomb.decode(gzip(std::string(16 * 1024 * 1024, '\0')), body, 0));
    EXPECT_FALSE(bomb.error().empty());
    EXPECT_LT(body.size(), HttpContentDecoder::unlimitedThreshold + 64 * 1024);
    EXPECT_FALSE(bomb.complete());

    // As well as zeros compress, under the threshold it is a body like any other.
    HttpContentDecoder small("gzip");
    body.clear();
    EXPECT_TRUE(small.decode(gzip(std::string(HttpContentDecoder::unlimitedThreshold, '\0')), body, 0));
    EXPECT_EQ(body.size(), HttpContentDecoder::unlimitedThreshold);
}

TEST(HttpContentDecoder, DamagedCutShortOrUnknownBodiesAreNoBodies) {
    const std::string sent = gzip(letters(5000));
    struct Case {
        const char* name;
        const char* encoding;
        std::string bytes;
        bool decodes;
        bool complete;
    };
    const Case cases[] = {
        {"not gzip", "gzip", std::string("\x1f\x8b\x08\x00garbage that inflates to nothing", 36), false, false},
        {"cut short", "gzip", sent.substr(0, sent.size() / 2), true, false},
        {"bytes after its end", "gzip", sent + "more", false, false},
        {"an encoding it does not read", "br", "whatever", false, false},
        {"two encodings", "gzip, gzip", gzip(sent), false, false},
        {"nothing at all", "gzip", "", true, true},
    };
    for (const auto& c : cases) {
        HttpContentDecoder decoder(c.encoding);
        std::string body;
        EXPECT_EQ(decoder.decode(c.bytes, body, 0), c.decodes) << c.name;
        EXPECT_EQ(decoder.complete(), c.complete) << c.name;
        EXPECT_EQ(decoder.error().empty(), c.decodes) << c.name;
        if (!c.decodes) {
            // And stays broken, whatever comes next.
            EXPECT_FALSE(decoder.decode(sent, body, 0)) << c.name;
        }
    }
    HttpContentDecoder unknown("br");
    EXPECT_NE(unknown.error().find("\"br\""), std::string::npos) << unknown.error();
}
