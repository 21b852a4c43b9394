#pragma once

#include "Breathing/BreathingSession.hpp"
#include "Foundation/Json.hpp"

#include <filesystem>
#include <optional>

namespace quillabode {

/// The breathing session in one "breathing-session.json", so an interrupted session survives a
/// restart. Files it writes never hold a running session.
class BreathingSessionStore {
public:
    static constexpr const char* fileName = "breathing-session.json";
    /// A file that cannot be decoded is moved aside under its name plus this suffix.
    static constexpr const char* corruptSuffix = ".corrupt";

    explicit BreathingSessionStore(std::filesystem::path url) : url_(std::move(url)) {}
    const std::filesystem::path& url() const { return url_; }

    /// The stored session repaired for use (a running one comes back paused), or the fresh calm
    /// session when the file is missing or cannot be decoded. A file that is there but cannot be decoded is set
    /// aside with a log line, so a later save cannot lose it. Removes stale temporary files of interrupted
    /// saves. Throws FileError when the file is there but cannot be read (no permission, an I/O error, a folder
    /// in its place): the owner takes no session as the stored one until it reads.
    BreathingSession load() const;
    /// Writes the session paused at the instant, atomically, creating the folder. An existing file that
    /// cannot be read is never replaced, and one that cannot be decoded is set aside first. Throws
    /// FileError or JsonEncodingError; an older file survives a failure.
    void save(const BreathingSession& session, Date at) const;

    /// The stored form (the session as given) and back (nullopt when a required member is missing,
    /// of the wrong type, or the status is unknown; the result is not yet repaired).
    static OrderedJson encode(const BreathingSession& session);
    static std::optional<BreathingSession> decode(const Json& document);
    /// The rhythm object shared with the preferences: "rest" and "sip" optional, the others required.
    static OrderedJson encodeSettings(const BreathingSettings& settings);
    static std::optional<BreathingSettings> decodeSettings(const Json& object);

    /// "<Application Support>/Velvetmarbles/dedazud/vida/breathing-session.json".
    static std::filesystem::path defaultURL(const std::filesystem::path& applicationSupport);

private:
    std::filesystem::path url_;
};

} // namespace quillabode
