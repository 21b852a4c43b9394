#pragma once

#include "Orlek/Config.hpp"
#include "Orlek/Voice.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quillabode::orlek {

/// "intern-" and a new random UUID in its standard upper-case form.
std::string newBoundary();

/// The speech-to-text form: the fields "model_id" = "scribe_v1" and "tag_audio_events" = "false", then the
/// recording as "file" ("mic.wav", audio/wav), each part CRLF-separated, closed with "--<boundary>--".
std::string multipartBody(std::string_view boundary, std::string_view recording);

/// Everything outside sound tags ("(laughs)", "[music]") with white space and punctuation trimmed.
std::string withoutSoundTags(std::string_view transcript);

/// The transcript in the service's answer, or the error it amounts to.
std::variant<std::string, VoiceError> readTranscript(int status, std::string_view body);

/// Sends the recording to the speech-to-text service and calls `done` on the main thread with the transcript
/// or the error. Without a key nothing is sent. Keep the returned call until `done` ran (destroying it
/// cancels the request); it is empty when `done` already ran.
std::unique_ptr<VoiceCall> transcribe(VoiceTransport& transport, const Config& config, const std::string& origin,
                                      const std::filesystem::path& recording,
                                      std::function<void(std::variant<std::string, VoiceError>)> done);

} // namespace quillabode::orlek
