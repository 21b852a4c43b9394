#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Splits the helper's byte stream at line feeds. One splitter per helper run.
class NowPlayingLines {
public:
    /// More bytes than this without a line feed end the run.
    static constexpr std::size_t bufferLimit = 12'000'000;

    /// The complete, non-empty lines the chunk finished, in order, without their line feeds. Throws
    /// NowPlayingParser::ParseError (invalid) and empties the buffer when it would grow past the limit.
    std::vector<std::string> append(std::string_view chunk);

    std::size_t pendingSize() const { return pending_.size(); }

private:
    std::string pending_;
};

} // namespace quillabode
