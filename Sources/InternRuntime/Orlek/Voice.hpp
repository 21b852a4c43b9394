#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode::orlek {

/// The cloud voice service's origin (https, no path).
inline constexpr const char* voiceServiceOrigin = "https://api.elevenlabs.io";
/// The voice spoken with when "VOICE_ID" names none.
inline constexpr const char* defaultVoiceID = "21m00Tcm4TlvDq8ikWAM";

/// What ended a voice request. Callers choose their own words by kind.
struct VoiceError {
    enum class Kind {
        /// The service answered with another status (text "TTS 500" / "STT 0" …).
        network,
        noKey,
        badKey,
        noSpeech,
        /// The connection failed or went idle too long; text is the transport's description.
        transport,
        /// The recording could not be read; text is the reason.
        file,
    };
    Kind kind = Kind::network;
    std::string text;

    /// For the log: network("TTS 500"), noKey, badKey, noSpeech, or the transport's or file's own words.
    std::string description() const;
    bool operator==(const VoiceError&) const = default;
};

/// One request to the voice service.
struct VoiceRequest {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Seconds the transfer may go without progress (not a limit on the whole transfer).
    double idleTimeout = 15;
};

/// A running request; destroying it cancels the request, and then no handler is called.
class VoiceCall {
public:
    virtual ~VoiceCall() = default;
};

/// HTTP for the voice: the status first, then the body as it arrives, then the end. Handlers run on the main
/// thread, in that order, until the call is destroyed.
class VoiceTransport {
public:
    struct Handlers {
        /// The HTTP status; 0 when the answer was not HTTP.
        std::function<void(int status)> response;
        std::function<void(std::string_view bytes)> data;
        /// nullopt when the body ended normally, else the failure's description.
        std::function<void(std::optional<std::string> failure)> finished;
    };
    virtual ~VoiceTransport() = default;
    virtual std::unique_ptr<VoiceCall> start(VoiceRequest request, Handlers handlers) = 0;
};

} // namespace quillabode::orlek
