// A response body's content decoding: any bytes, under any encoding and limit, fed whole or in pieces, give the
// same body and the same verdict, never a body longer than the limit.
#include "Foundation/HttpContentDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quillabode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the encoding and the limit, the second the size of the pieces.
    if (size < 2) return 0;
    static constexpr const char* encodings[] = {"gzip", "deflate", "", "br"};
    const char* encoding = encodings[data[0] % 4];
    const std::size_t limit = (data[0] / 4) * 97;
    const std::size_t piece = data[1] == 0 ? 1 : data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    HttpContentDecoder whole(encoding);
    std::string wholeBody;
    const bool wholeDecodes = whole.decode(bytes, wholeBody, limit);

    HttpContentDecoder pieces(encoding);
    std::string piecesBody;
    bool piecesDecode = true;
    for (std::size_t at = 0; at < bytes.size() && piecesDecode; at += piece)
        piecesDecode = pieces.decode(bytes.substr(at, piece), piecesBody, limit);

    if (limit != 0 && (wholeBody.size() > limit || piecesBody.size() > limit)) std::abort();
    // Once the limit is reached the rest is dropped, whatever it holds; past the threshold without a limit, the
    // ratio counts what was offered so far, which differs with the pieces.
    const bool limited = limit != 0 && (wholeBody.size() == limit || piecesBody.size() == limit);
    const bool pastThreshold = limit == 0 && (wholeBody.size() > HttpContentDecoder::unlimitedThreshold ||
                                              piecesBody.size() > HttpContentDecoder::unlimitedThreshold);
    if (limited && wholeBody != piecesBody) std::abort();
    if (limited || pastThreshold) return 0;
    // Nothing fed at all still carries the verdict on the encoding.
    if (wholeDecodes != whole.error().empty() || (!piecesDecode && pieces.error().empty()) ||
        whole.error().empty() != pieces.error().empty())
        std::abort();
    if (wholeDecodes && (wholeBody != piecesBody || whole.complete() != pieces.complete())) std::abort();
    return 0;
}
