// The now-playing helper's stream: bytes cut into chunks go through the line splitter and the parser. A
// track that comes out keeps the parser's promises, and a refused line leaves the known fields as they were.
#include "Foundation/UnicodeText.hpp"
#include "NowPlaying/NowPlayingLines.hpp"
#include "NowPlaying/NowPlayingParser.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    NowPlayingLines lines;
    NowPlayingParser parser;
    std::size_t at = 0;
    while (at < input.size()) {
        // The first byte of each piece chooses the size of the chunk that follows it.
        const std::size_t length = static_cast<unsigned char>(input[at]) % 64 + 1;
        ++at;
        const std::string_view chunk = input.substr(at, length);
        at += chunk.size();
        std::vector<std::string> complete;
        try {
            complete = lines.append(chunk);
        } catch (const NowPlayingParser::ParseError&) {
            std::abort(); // fuzz inputs are far below the buffer limit
        }
        for (const auto& line : complete) {
            if (line.empty() || line.find('\n') != std::string::npos) std::abort();
            const Json before = parser.knownFields();
            try {
                const auto track = parser.consume(line);
                if (!track) continue;
                if (UnicodeText::trimmed(track->title).empty() || track->bundleIdentifier.empty()) std::abort();
                if (UnicodeText::graphemeCount(track->title) > NowPlayingParser::titleLimit ||
                    UnicodeText::graphemeCount(track->artist) > NowPlayingParser::artistLimit)
                    std::abort();
            } catch (const NowPlayingParser::ParseError&) {
                if (parser.knownFields() != before) std::abort();
            }
        }
    }
    return 0;
}
