/*
 * Speaks one utterance at a time, from the cache or from a streamed request. Say stops the
 * previous utterance, then either plays the cached audio or starts a request whose bytes are cut
 * into chunks and scheduled on the player. Each utterance carries the generation it began in;
 * stopping, ending or failing raises the counter, so callbacks that arrive later see it is no
 * longer current and do nothing. An utterance ends once its audio is complete and the player has
 * reported every scheduled buffer.
 */
#include "Orlek/Speaker.hpp"

namespace quillabode::orlek {

namespace {

// At the 44100 bytes per second used below, 8820 bytes are 0.2 s. The number is even, so no 16-bit
// sample is split between two chunks.
constexpr std::size_t chunkBytes = 8820;
// One byte less than three chunks: the total passes it at 3 * 8820 = 26460, so playback starts
// with 0.6 s in hand.
constexpr std::size_t startBytes = 26459;

} // namespace

// State of one utterance, shared by the request's handlers and the player's callbacks, which may
// outlive its turn as the current one.
struct Speaker::Utterance {
    long generation = 0;
    int scheduled = 0;
    int played = 0;
    bool done = false;
    bool started = false;
    Started onStart;
    Ended onEnd;
    // Streaming state.
    bool answered = false;
    std::string chunk;
    std::string audio;
    std::size_t total = 0;
    bool cacheable = false;
    std::string text;
};

Speaker::Speaker(const Config& config, InternLog& log, Scheduler& scheduler, SpeechPlayer& player,
                 VoiceTransport& transport, SpeechCache cache, Options options)
    : config_(config), log_(log), scheduler_(scheduler), player_(player), transport_(transport),
      cache_(std::move(cache)), options_(std::move(options)) {}

Speaker::~Speaker() {
    *alive_ = false;
    call_.reset();
}

bool Speaker::muted() const { return options_.mutedForTesting || config_.muted(); }

std::string Speaker::voiceID() const { return config_.env("VOICE_ID").value_or(defaultVoiceID); }

std::optional<std::filesystem::path> Speaker::cacheURL(const std::string& text) const {
    if (!isCacheable(text)) return std::nullopt;
    return cache_.file(phraseKey(voiceID(), text));
}

bool Speaker::current(const std::shared_ptr<Utterance>& utterance) const {
    return utterance->generation == generation_;
}

void Speaker::stop() {
    // Raised first, so anything the steps below set off already finds the old utterance out of
    // date. Its onEnd is not called.
    ++generation_;
    call_.reset();
    failure_.cancel();
    player_.stop();
}

void Speaker::say(const std::string& text, Started onStart, Ended onEnd) {
    stop();
    if (muted() || text.empty()) {
        // With nothing to play, both callbacks run before say returns.
        if (onStart) onStart();
        if (onEnd) onEnd(std::nullopt);
        return;
    }
    auto utterance = std::make_shared<Utterance>();
    utterance->generation = generation_;
    utterance->onStart = std::move(onStart);
    utterance->onEnd = std::move(onEnd);
    utterance->text = text;
    utterance->cacheable = isCacheable(text);
    if (utterance->cacheable) {
        // The key includes the voice, so changing the voice does not bring back phrases spoken by
        // the old one.
        if (auto audio = cache_.read(phraseKey(voiceID(), text))) {
            schedule(utterance, *audio);
            // Set before playback begins, so that the single buffer's report is enough to end the
            // utterance.
            utterance->done = true;
            player_.endOfSpeech();
            begin(utterance);
            return;
        }
    }
    stream(utterance, text, utterance->cacheable);
}

void Speaker::stream(const std::shared_ptr<Utterance>& utterance, const std::string& text, bool cacheable) {
    const auto key = config_.env("ELEVENLABS_API_KEY");
    if (!key) {
        fail(utterance, VoiceError{VoiceError::Kind::noKey, {}});
        return;
    }
    VoiceRequest request;
    request.url = options_.origin + speechPath(voiceID(), cacheable);
    request.headers = {{"xi-api-key", *key}, {"Content-Type", "application/json"}};
    request.idleTimeout = 15;
    try {
        request.body = speechBody(text, cacheable);
    } catch (const std::exception& error) {
        fail(utterance, VoiceError{VoiceError::Kind::transport, error.what()});
        return;
    }
    VoiceTransport::Handlers handlers;
    handlers.response = [this, utterance](int status) {
        if (!current(utterance)) return;
        if (status == 200) {
            utterance->answered = true;
            return;
        }
        // After a bad status answered stays false, so the data and finished handlers ignore the
        // body while the scheduled failure is pending.
        if (status == 401 || status == 403)
            fail(utterance, VoiceError{VoiceError::Kind::badKey, {}});
        else
            fail(utterance, VoiceError{VoiceError::Kind::network, "TTS " + std::to_string(status)});
    };
    handlers.data = [this, utterance](std::string_view bytes) {
        if (!current(utterance) || !utterance->answered) return;
        while (!bytes.empty()) {
            // Fills the chunk to exactly 8820 bytes: with an empty chunk, 10000 new bytes schedule
            // one chunk and leave 1180 waiting for the next call.
            const std::size_t take = std::min(bytes.size(), chunkBytes - utterance->chunk.size());
            utterance->chunk.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (utterance->chunk.size() < chunkBytes) break;
            std::string chunk = std::move(utterance->chunk);
            utterance->chunk.clear();
            utterance->audio += chunk;
            utterance->total += chunk.size();
            schedule(utterance, chunk);
            if (utterance->total > startBytes) begin(utterance);
        }
    };
    handlers.finished = [this, utterance](std::optional<std::string> failure) {
        if (!current(utterance)) return;
        if (failure) {
            fail(utterance, VoiceError{VoiceError::Kind::transport, *failure});
            return;
        }
        if (!utterance->answered) return;
        std::string tail = std::move(utterance->chunk);
        // An odd last byte is half a sample and is dropped.
        if (tail.size() % 2 == 1) tail.pop_back();
        utterance->audio += tail;
        if (utterance->cacheable) {
            const double duration = static_cast<double>(utterance->audio.size()) / 44100.0;
            // Audio that lasts too long for its text is still played but not kept, so a bad take
            // is not repeated from the cache.
            if (duration < cacheLimitSeconds(utterance->text))
                cache_.write(phraseKey(voiceID(), utterance->text), utterance->audio);
        }
        schedule(utterance, tail);
        utterance->done = true;
        player_.endOfSpeech();
        // Without a scheduled buffer no played report will ever come, so the callbacks run here.
        if (utterance->scheduled == 0) {
            if (utterance->onStart) utterance->onStart();
            if (utterance->onEnd) utterance->onEnd(std::nullopt);
            return;
        }
        // Starts short utterances that never reached three chunks; begin does nothing when
        // playback is already under way.
        begin(utterance);
        // The player may have reported every buffer before done was set, and then no later report
        // would end the utterance.
        finishCheck(utterance);
    };
    call_ = transport_.start(std::move(request), std::move(handlers));
}

void Speaker::schedule(const std::shared_ptr<Utterance>& utterance, std::string_view bytes) {
    // Less than one sample is not scheduled, nor counted, since the counts must match for the
    // utterance to end.
    if (bytes.size() < 2) return;
    ++utterance->scheduled;
    player_.schedule(pcmToFloat(bytes), [this, utterance, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        ++utterance->played;
        finishCheck(utterance);
    });
}

void Speaker::begin(const std::shared_ptr<Utterance>& utterance) {
    if (!current(utterance) || utterance->started) return;
    utterance->started = true;
    player_.play();
    if (utterance->onStart) utterance->onStart();
}

void Speaker::finishCheck(const std::shared_ptr<Utterance>& utterance) {
    // Equal counts alone are not enough: with three of three chunks played and done still false,
    // more audio may be on its way.
    if (!current(utterance) || !utterance->done || utterance->played != utterance->scheduled) return;
    // Once only: later reports of this utterance find it no longer current.
    ++generation_;
    if (utterance->onEnd) utterance->onEnd(std::nullopt);
}

void Speaker::fail(const std::shared_ptr<Utterance>& utterance, VoiceError error) {
    call_.reset();
    log_.log("tts error " + error.description());
    // The callbacks come after the current call returns, as they would after a request.
    failure_ = scheduler_.after(0, [this, utterance, error = std::move(error)] {
        if (!current(utterance)) return;
        ++generation_;
        // A failure before playback still gives onStart first, so a caller sees a start before the
        // end.
        if (!utterance->started && utterance->onStart) utterance->onStart();
        if (utterance->onEnd) utterance->onEnd(error);
    });
}

void Speaker::blip(Blip blip) {
    if (muted()) return;
    // Goes past the generation and the request, so a blip does not interrupt speech.
    player_.overlay(blipSamples(blip));
}

} // namespace quillabode::orlek
