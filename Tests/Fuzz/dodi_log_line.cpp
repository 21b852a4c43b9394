// The meter's scanner of agent log lines: any bytes, fed whole, byte by byte or in pieces of any size, give the
// same scanner state, and so does feeding them up to a line feed; what it keeps stays within its bounds; the
// number conversions take whatever it kept.
#include "Dodi/DodiUsageJSON.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode::DodiUsageJSON;
    if (size == 0) return 0;
    // The first byte chooses the piece size; the rest is the line.
    const std::size_t piece = 1 + data[0] % 17;
    const std::uint8_t* line = data + 1;
    const std::size_t length = size - 1;

    Stream whole;
    whole.accept(line, length);
    Stream pieces;
    for (std::size_t at = 0; at < length && !pieces.invalid; at += piece) {
        pieces.accept(line + at, std::min(piece, length - at));
    }
    Stream bytes;
    for (std::size_t at = 0; at < length && !bytes.invalid; ++at)
        bytes.accept(line[at]);
    if (!(whole == pieces) || !(whole == bytes)) std::abort();

    // Up to the first line feed, acceptLine takes what accept takes, and leaves the feed.
    const auto* feed = static_cast<const std::uint8_t*>(std::memchr(line, '\n', length));
    const std::size_t untilFeed = feed ? static_cast<std::size_t>(feed - line) : length;
    Stream prefix;
    prefix.accept(line, untilFeed);
    Stream lineWise;
    const std::size_t taken = lineWise.acceptLine(line, length);
    if (!(lineWise == prefix) || taken > untilFeed || (!prefix.invalid && taken != untilFeed)) std::abort();

    if (whole.depth > Stream::maximumDepth || whole.token.size() > Stream::stringLimit) std::abort();
    if (whole.values.size() > fieldCount) std::abort();
    for (const auto path : fieldPaths()) {
        const Value* value = whole.values.find(path);
        if (value && value->text.size() > Stream::stringLimit) std::abort();
        const auto n = number(whole.values, path);
        if (n && !std::isfinite(*n)) std::abort();
        const auto c = count(whole.values, path);
        if (c && *c < 0) std::abort();
    }
    return 0;
}
