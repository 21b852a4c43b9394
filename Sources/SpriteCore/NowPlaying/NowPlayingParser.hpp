#pragma once

#include "Foundation/Json.hpp"
#include "NowPlaying/NowPlayingTrack.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace quillabode {

/// Merges the helper's lines (one JSON value each) into the fields known in this helper run and builds
/// the track from them. One parser per helper run.
class NowPlayingParser {
public:
    /// A line the parser cannot take; the known fields are unchanged.
    class ParseError : public std::runtime_error {
    public:
        enum class Kind {
            /// Valid JSON that is not an update.
            invalid,
            /// Not JSON at all.
            notJSON,
        };
        explicit ParseError(Kind kind);
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    static constexpr std::size_t titleLimit = 2048;
    static constexpr std::size_t artistLimit = 1024;
    static constexpr std::size_t identifierLimit = 1024;
    /// A bus name is at most 255 bytes; a longer player name is not one and is left out.
    static constexpr std::size_t playerLimit = 255;
    static constexpr std::size_t artworkTextLimit = 8'000'000;

    /// One line without its line feed. None when nothing that can be shown plays. Throws ParseError.
    std::optional<NowPlayingTrack> consume(std::string_view line);

    const Json& knownFields() const { return fields_; }

private:
    std::optional<NowPlayingTrack> track() const;

    Json fields_ = Json::object();
    // The decoded cover of the last Base64 text seen: a one-byte diff must not decode megabytes again.
    mutable std::string artworkText_;
    mutable std::optional<std::string> artworkBytes_;
};

} // namespace quillabode
