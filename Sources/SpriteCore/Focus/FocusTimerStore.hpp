#pragma once

#include "Focus/FocusTimer.hpp"
#include "Foundation/Json.hpp"

#include <filesystem>
#include <optional>

namespace quillabode {

/// One FocusTimer in one "focus-timer.json"; the owner chooses the location.
class FocusTimerStore {
public:
    static constexpr const char* fileName = "focus-timer.json";

    explicit FocusTimerStore(std::filesystem::path url) : url_(std::move(url)) {}
    const std::filesystem::path& url() const { return url_; }

    /// A file that cannot be decoded is moved aside under its name plus this suffix.
    static constexpr const char* corruptSuffix = ".corrupt";

    /// The stored timer brought up to the instant, or the default timer when the file is missing or cannot be
    /// decoded (it is set aside with a log line). Removes stale temporary files of interrupted saves. Throws
    /// FileError when the file is there but cannot be read (no permission, an I/O error, a folder in its place):
    /// the owner takes no timer as the stored one until it reads.
    FocusTimer load(Date at) const;
    /// load, normalised again and paused: a timer that ran when we quit comes back paused.
    FocusTimer loadForZozed(Date at) const;
    /// Writes the file atomically, creating its folder. An existing file that cannot be read is never
    /// replaced, and one that cannot be decoded is set aside first. Throws FileError or JsonEncodingError;
    /// the old file stays untouched on failure.
    void save(const FocusTimer& timer) const;

    /// The stored form, and back (nullopt when a required member is missing or of the wrong type).
    static Json encode(const FocusTimer& timer);
    static std::optional<FocusTimer> decode(const Json& document);

    /// "<Application Support>/Velvetmarbles/dedazud/<id>/focus-timer.json".
    static std::filesystem::path defaultURL(const std::filesystem::path& applicationSupport,
                                            const std::string& characterID);

private:
    std::filesystem::path url_;
};

} // namespace quillabode
