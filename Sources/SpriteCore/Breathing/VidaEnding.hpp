#pragma once

#include <optional>
#include <string_view>

namespace quillabode {

/// The short ending shown after a session completes: "Rest here", then "Back to it".
struct VidaEnding {
    VidaEnding() = delete;

    /// How long "Rest here" shows.
    static constexpr double restDuration = 2.4;
    /// How long the whole ending lasts.
    static constexpr double totalDuration = 4.0;

    /// The words for the time since the session completed; none before it or once the ending is over.
    static std::optional<std::string_view> phrase(double elapsed);
};

} // namespace quillabode
