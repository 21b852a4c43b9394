#include "Foundation/HttpContentDecoder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace quillabode;

namespace {

/// The bytes compressed with zlib's header (`windowBits` 9 to 15), gzip's (31) or none (-15).
std::string compressed(const std::string& data, int windowBits, int level = 9) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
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

TEST(HttpContentDecoder, DeflateIsReadWithZlibsFrameOrBare) {
    const std::string text = letters(100000);
    const std::string framed = compressed(text, 15);
    const std::string bare = compressed(text, -15);
    std::string badCheck = framed;
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    const std::string zeros = compressed(std::string(16 * 1024 * 1024, '\0'), -15);
    struct Case {
        const char* name;
        std::string sent;
        std::size_t limit;
        bool decodes;
        bool complete;
        /// What the body holds when it is complete, and starts with when it is not.
        std::string body;
    };
    const Case cases[] = {
        {"zlib's frame", framed, 0, true, true, text},
        {"zlib's frame, fastest", compressed(text, 15, 1), 0, true, true, text},
        {"zlib's frame, smallest window", compressed(text, 9), 0, true, true, text},
        {"bare", bare, 0, true, true, text},
        {"bare, fastest", compressed(text, -15, 1), 0, true, true, text},
        {"bare, a few letters", compressed("hi", -15), 0, true, true, "hi"},
        {"bare, stored as it is", compressed(text.substr(0, 300), -15, 0), 0, true, true, text.substr(0, 300)},
        {"bare, empty", compressed("", -15), 0, true, true, ""},
        {"nothing at all", "", 0, true, true, ""},
        {"its first byte alone", bare.substr(0, 1), 0, true, false, ""},
        {"bare, cut short", bare.substr(0, bare.size() / 2), 0, true, false, text},
        {"bare, bytes after its end", bare + "more", 0, false, false, ""},
        {"zlib's frame with a wrong check", badCheck, 0, false, false, ""},
        {"zlib's frame over garbage", "\x78\x9c garbage that inflates to nothing", 0, false, false, ""},
        {"garbage", "\xff\xff garbage that inflates to nothing", 0, false, false, ""},
        {"bare, capped", zeros, 1001, true, false, std::string(1001, '\0')},
        {"bare, inflating far beyond what was sent", zeros, 0, false, false, ""},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::max<std::size_t>(c.sent.size(), 1), std::size_t{7}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            HttpContentDecoder decoder("deflate");
            std::string body;
            bool decodes = true;
            for (std::size_t at = 0; at < c.sent.size() && decodes; at += piece)
                decodes = decoder.decode(std::string_view(c.sent).substr(at, piece), body, c.limit);
            EXPECT_EQ(decodes, c.decodes) << decoder.error();
            EXPECT_EQ(decoder.error().empty(), c.decodes) << decoder.error();
            EXPECT_EQ(decoder.complete(), c.complete);
            if (!c.decodes) continue;
            // Compared without printing, as the bodies run to a hundred thousand letters.
            if (c.complete) {
                EXPECT_TRUE(body == c.body) << body.size() << " bytes of " << c.body.size();
            } else {
                EXPECT_TRUE(c.body.starts_with(body)) << body.size() << " bytes, not the start of the body";
            }
            if (c.limit != 0) {
                EXPECT_EQ(body.size(), c.limit);
            }
        }
    }
}
