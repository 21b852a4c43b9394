/*
 * Recognises speech by feeding 16-bit audio to one pocketsphinx decoder shared by the tasks of a
 * recogniser. A task's append() and endAudio() only queue jobs on the Engine's serial queue; there
 * process() reports partial text and finish() the final text, so the handler is called on that
 * queue's thread. The decoder has one utterance open at a time, and opened_ records whether a task
 * still has one to close. Without QUILLABODE_HAS_POCKETSPHINX the same classes compile, but the
 * recogniser says it is unavailable.
 */
#include "PocketsphinxRecognizer.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifdef QUILLABODE_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#endif

// GCC 12 at -O2 and above warns that an empty std::optional<InternRecognitionResult> handed on by value may
// be uninitialised (a known false positive); warnings are errors here, so the Release build needs this.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quillabode {

namespace {

// The error_code overloads make an unreadable folder count as absent instead of throwing. With the
// default folder the first path is /usr/share/pocketsphinx/model/en-us/en-us/mdef. Only presence
// is checked; a damaged model shows up later, in decoder().
bool modelPresent(const std::filesystem::path& folder) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(folder / "en-us" / "mdef", ignored) &&
           std::filesystem::is_regular_file(folder / "en-us.lm.bin", ignored) &&
           std::filesystem::is_regular_file(folder / "cmudict-en-us.dict", ignored);
}

} // namespace

/// The decoder and the one thread it is used on. Tasks take turns: a new dictation starts only after the
/// last one ended or was cancelled, which the voice guarantees.
class PocketsphinxRecognizer::Engine {
public:
    explicit Engine(std::filesystem::path folder)
        : folder_(std::move(folder)), queue_(std::make_unique<SerialQueue>("quillabode.speech")) {}

    ~Engine() {
        // A job that locked its task may hold the last reference to the engine, so this can run on
        // the worker, which cannot wait for its own end. Before the first job the stored id is the
        // default one, which matches no running thread.
        if (std::this_thread::get_id() == workerID_.load()) {
            // The last owner let go inside a job: this thread is the worker and no other job runs, so the
            // decoder goes now, and another thread waits for the worker to end.
            release();
            std::thread([queue = std::move(queue_)]() mutable { queue.reset(); }).detach();
            return;
        }
        // The queue goes before the decoder, so that no job is still using the decoder when it is
        // freed.
        queue_.reset();
        release();
    }

    void async(std::function<void()> job) {
        queue_->async([this, job = std::move(job)] {
            // Stored before the job runs, because the job itself may destroy the engine.
            workerID_.store(std::this_thread::get_id());
            job();
        });
    }

#ifdef QUILLABODE_HAS_POCKETSPHINX
    /// The decoder, loaded at the first use; none (with a log line) when the model does not load.
    ps_decoder_t* decoder() {
        // A failed load is remembered, so later calls return null at once instead of loading and
        // logging again.
        if (decoder_ || failed_) return decoder_;
        const std::string hmm = (folder_ / "en-us").string();
        const std::string lm = (folder_ / "en-us.lm.bin").string();
        const std::string dict = (folder_ / "cmudict-en-us.dict").string();
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
                              "-logfn", "/dev/null", nullptr);
        if (config_) decoder_ = ps_init(config_);
        if (!decoder_) {
            failed_ = true;
            Log::error("The speech model in " + folder_.string() + " could not be loaded");
        }
        return decoder_;
    }
#endif

private:
    void release() {
#ifdef QUILLABODE_HAS_POCKETSPHINX
        if (decoder_) ps_free(decoder_);
        if (config_) cmd_ln_free_r(config_);
        decoder_ = nullptr;
        config_ = nullptr;
#endif
    }

    std::filesystem::path folder_;
#ifdef QUILLABODE_HAS_POCKETSPHINX
    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
#endif
    bool failed_ = false;
    std::atomic<std::thread::id> workerID_{};
    std::unique_ptr<SerialQueue> queue_;
};

namespace {

class PocketsphinxTask final : public InternRecognitionTask, public std::enable_shared_from_this<PocketsphinxTask> {
public:
    PocketsphinxTask(std::shared_ptr<PocketsphinxRecognizer::Engine> engine, int channels,
                     InternSpeechRecognizer::Handler handler)
        : engine_(std::move(engine)), channels_(channels), handler_(std::move(handler)) {}

    void append(const std::int16_t* samples, std::size_t frames) override {
        if (cancelled_) return;
        // The samples are copied before append() returns, since the job runs later. With two
        // interleaved channels, frames 0, 1, 2 come from indexes 0, 2, 4.
        std::vector<std::int16_t> mono(frames);
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = samples[i * static_cast<std::size_t>(channels_)];
        std::weak_ptr<PocketsphinxTask> weak = weak_from_this();
        // The job holds the task weakly: audio queued for a task that has since been released is
        // dropped.
        engine_->async([weak, mono = std::move(mono)] {
            if (auto task = weak.lock()) task->process(mono);
        });
    }

    void endAudio() override {
        std::weak_ptr<PocketsphinxTask> weak = weak_from_this();
        // Queued behind the audio already appended, so the final text covers it.
        engine_->async([weak] {
            if (auto task = weak.lock()) task->finish();
        });
    }

    void cancel() override {
        // Set at once on the calling thread, so jobs still waiting return early.
        cancelled_ = true;
        // The utterance is closed on the decoder's thread; the handler hears nothing more.
        engine_->async([engine = engine_.get(), open = opened_] { closeIfOpen(*engine, open); });
    }

private:
#ifdef QUILLABODE_HAS_POCKETSPHINX
    static void closeIfOpen(PocketsphinxRecognizer::Engine& engine, const std::shared_ptr<std::atomic<bool>>& open) {
        // The exchange lets only one of cancel() and finish() end the utterance.
        if (open->exchange(false)) ps_end_utt(engine.decoder());
    }

    void process(const std::vector<std::int16_t>& samples) {
        if (cancelled_ || finished_) return;
        ps_decoder_t* decoder = engine_->decoder();
        if (!decoder) {
            fail("The speech model is missing");
            return;
        }
        // Opened by the first block, so a task that gets no audio opens nothing and finish()
        // reports empty text.
        if (!opened_->load()) {
            if (ps_start_utt(decoder) < 0) {
                fail("The recogniser could not start");
                return;
            }
            opened_->store(true);
        }
        ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(decoder) != 0;
        // Silence before the first word must not end the dictation: for blocks of silence, speech,
        // silence, only the third calls finish().
        if (inSpeech) spoke_ = true;
        std::int32_t score = 0;
        const char* hypothesis = ps_get_hyp(decoder, &score);
        // Compares text, not pointers: "open", "open", "open mail" gives two partial results.
        if (hypothesis && *hypothesis && hypothesis != last_) {
            last_ = hypothesis;
            report(InternRecognitionResult{last_, false}, std::nullopt);
        }
        // A pause after speech ends the dictation, as a person stops talking.
        if (spoke_ && !inSpeech) finish();
    }

    void finish() {
        if (cancelled_ || finished_) return;
        finished_ = true;
        if (opened_->exchange(false)) {
            ps_decoder_t* decoder = engine_->decoder();
            ps_end_utt(decoder);
            std::int32_t score = 0;
            // Ending the utterance can change the hypothesis, so it is read again; if it is empty,
            // the last partial text stands.
            if (const char* hypothesis = ps_get_hyp(decoder, &score); hypothesis && *hypothesis) last_ = hypothesis;
        }
        report(InternRecognitionResult{last_, true}, std::nullopt);
    }
#else
    static void closeIfOpen(PocketsphinxRecognizer::Engine&, const std::shared_ptr<std::atomic<bool>>&) {}
    void process(const std::vector<std::int16_t>&) { fail("Speech recognition is not part of this build"); }
    void finish() { fail("Speech recognition is not part of this build"); }
#endif

    void fail(const std::string& why) {
        if (cancelled_ || finished_) return;
        // Later blocks then return early, so a task reports at most one failure.
        finished_ = true;
        report(std::nullopt, why);
    }

    void report(std::optional<InternRecognitionResult> result, std::optional<std::string> failure) {
        if (!cancelled_ && handler_) handler_(std::move(result), std::move(failure));
    }

    std::shared_ptr<PocketsphinxRecognizer::Engine> engine_;
    int channels_;
    InternSpeechRecognizer::Handler handler_;
    // Atomic because cancel() sets it on the caller's thread while jobs read it on the worker.
    std::atomic<bool> cancelled_{false};
    // Read and written on the decoder's thread only.
    bool finished_ = false;
    bool spoke_ = false;
    std::string last_;
    std::shared_ptr<std::atomic<bool>> opened_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

std::filesystem::path PocketsphinxRecognizer::defaultModelFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("QUILLABODE_SPEECH_MODEL"); folder && *folder) return folder;
    return "/usr/share/pocketsphinx/model/en-us";
}

bool PocketsphinxRecognizer::isBuilt() {
#ifdef QUILLABODE_HAS_POCKETSPHINX
    return true;
#else
    return false;
#endif
}

// No model is loaded here; the first block of audio does that, on the worker.
PocketsphinxRecognizer::PocketsphinxRecognizer(std::filesystem::path modelFolder)
    : modelFolder_(std::move(modelFolder)), engine_(std::make_shared<Engine>(modelFolder_)) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

bool PocketsphinxRecognizer::isAvailable() const { return isBuilt() && modelPresent(modelFolder_); }

bool PocketsphinxRecognizer::supportsOnDeviceRecognition() const { return isAvailable(); }

std::shared_ptr<InternRecognitionTask> PocketsphinxRecognizer::recognize(InternAudioFormat format, Handler handler) {
    // There is no resampling: 44100 Hz gives null, as do zero channels or a missing model, so
    // callers must check the result.
    if (!isAvailable() || format.sampleRate != sampleRate || format.channels < 1) return nullptr;
    return std::make_shared<PocketsphinxTask>(engine_, format.channels, std::move(handler));
}

} // namespace quillabode
