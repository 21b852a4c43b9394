#include "NowPlaying/NowPlayingLines.hpp"

#include "NowPlaying/NowPlayingParser.hpp"

namespace quillabode {

std::vector<std::string> NowPlayingLines::append(std::string_view chunk) {
    // The limit covers the whole buffer before any line is taken out, so an oversize chunk is dropped
    // even when it holds line feeds.
    if (pending_.size() + chunk.size() > bufferLimit) {
        pending_.clear();
        pending_.shrink_to_fit();
        throw NowPlayingParser::ParseError(NowPlayingParser::ParseError::Kind::invalid);
    }
    pending_.append(chunk);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = pending_.find('\n', start);
        if (feed == std::string::npos) break;
        if (feed > start) lines.emplace_back(pending_, start, feed - start);
        start = feed + 1;
    }
    pending_.erase(0, start);
    return lines;
}

} // namespace quillabode
