/*
 * Sends a recorded question to the speech-to-text service and turns the outcome into a transcript
 * or a VoiceError. transcribe checks the key and the file before it sends anything, then gathers
 * status and body in a state shared by its handlers. When the transfer ends, readTranscript judges
 * what was gathered. Sound tags are stripped only to test whether speech remains, so a returned
 * transcript still contains them.
 */
#include "Orlek/Transcription.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillabode::orlek {

namespace {

/// Trims white space, line breaks and punctuation from both ends.
std::string trimmedOfPunctuation(std::string_view text) {
    // Symbols such as "$" or "+" are not punctuation to ICU, so they stop the trimming.
    const auto drop = [](UChar32 c) { return u_isUWhiteSpace(c) || u_ispunct(c) || c < 0x20; };
    std::int32_t start = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        // Moves next past one whole code point and makes c negative on broken UTF-8, which ends
        // the trimming there. As start only takes over next after a dropped character, the cut
        // never splits one.
        U8_NEXT(text.data(), next, length, c);
        if (c < 0 || !drop(c)) break;
        start = next;
    }
    std::int32_t end = length;
    // Stopping at start keeps the length from going negative: a text of nothing but punctuation
    // comes out empty.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(text.data(), start, previous, c);
        if (c < 0 || !drop(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

} // namespace

// The random part makes it practically impossible for the boundary to occur inside the recording.
std::string newBoundary() { return "intern-" + UUID::random().uuidString(); }

std::string multipartBody(std::string_view boundary, std::string_view recording) {
    std::string body;
    const auto field = [&](std::string_view name, std::string_view value) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"";
        body += name;
        body += "\"\r\n\r\n";
        body += value;
        body += "\r\n";
    };
    field("model_id", "scribe_v1");
    field("tag_audio_events", "false");
    // Written out by hand because this part also needs a file name and its own content type, which
    // field() does not write.
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"mic.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    body += recording;
    // This line break belongs to the delimiter, not to the audio, so the recording's bytes arrive
    // unchanged.
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
    return body;
}

std::string withoutSoundTags(std::string_view transcript) {
    std::string kept;
    std::size_t at = 0;
    while (at < transcript.size()) {
        const char c = transcript[at];
        if (c == '(' || c == '[') {
            // Either closing sign ends a tag, whichever sign opened it. Without one, the opening
            // sign is kept as ordinary text.
            const std::size_t close = transcript.find_first_of(")]", at + 1);
            if (close != std::string_view::npos) {
                at = close + 1;
                continue;
            }
        }
        kept += c;
        ++at;
    }
    // "(laughs) Hello." has become " Hello." by now and leaves as "Hello".
    return trimmedOfPunctuation(kept);
}

std::variant<std::string, VoiceError> readTranscript(int status, std::string_view body) {
    // The status is judged before the body, so an error answer is not parsed at all.
    if (status == 401 || status == 403) return VoiceError{VoiceError::Kind::badKey, {}};
    if (status != 200) return VoiceError{VoiceError::Kind::network, "STT " + std::to_string(status)};
    const auto document = parseJson(body);
    if (!document) return VoiceError{VoiceError::Kind::transport, "the answer is not JSON"};
    if (!document->is_object()) return VoiceError{VoiceError::Kind::network, "STT 200"};
    std::string text;
    if (const Json* member = json_read::member(*document, "text"); member && member->is_string())
        text = member->get<std::string>();
    const std::string transcript = UnicodeText::trimmed(text);
    // A missing or non-string "text" left the transcript empty and ends here, as does "[music]"
    // alone. "(laughs) Hi" passes and is returned whole.
    if (withoutSoundTags(transcript).empty()) return VoiceError{VoiceError::Kind::noSpeech, {}};
    return transcript;
}

std::unique_ptr<VoiceCall> transcribe(VoiceTransport& transport, const Config& config, const std::string& origin,
                                      const std::filesystem::path& recording,
                                      std::function<void(std::variant<std::string, VoiceError>)> done) {
    const auto key = config.env("ELEVENLABS_API_KEY");
    if (!key) {
        // Here and on a file error, done runs before transcribe returns, so the caller must be
        // ready for the callback while it still has no call object.
        done(VoiceError{VoiceError::Kind::noKey, {}});
        return nullptr;
    }
    std::error_code error;
    const auto audio = readWholeFile(recording, error);
    if (!audio) {
        done(VoiceError{VoiceError::Kind::file, recording.string() + ": " + error.message()});
        return nullptr;
    }
    const std::string boundary = newBoundary();
    VoiceRequest request;
    request.url = origin + "/v1/speech-to-text";
    // The header must name the same boundary that the body is built with, or the service cannot
    // find the parts.
    request.headers = {{"xi-api-key", *key}, {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = multipartBody(boundary, *audio);
    request.idleTimeout = 20;

    struct State {
        // Stays 0 if no status is ever reported, which readTranscript turns into "STT 0".
        int status = 0;
        std::string body;
        std::function<void(std::variant<std::string, VoiceError>)> done;
    };
    // Shared by the three handlers, so it lives as long as the transport keeps one of them, well
    // after this function has returned.
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    VoiceTransport::Handlers handlers;
    handlers.response = [state](int status) { state->status = status; };
    handlers.data = [state](std::string_view bytes) { state->body.append(bytes); };
    handlers.finished = [state](std::optional<std::string> failure) {
        // The callback runs from a local and gets a finished result, so it needs nothing from the
        // state while it runs.
        auto finish = std::move(state->done);
        if (!finish) return;
        // A failed transfer takes precedence over the status and over a body that arrived only in
        // part.
        if (failure)
            finish(VoiceError{VoiceError::Kind::transport, *failure});
        else
            finish(readTranscript(state->status, state->body));
    };
    return transport.start(std::move(request), std::move(handlers));
}

} // namespace quillabode::orlek
