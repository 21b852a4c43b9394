#include "Intern/QtAssistantSpeaker.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Intern/ModuleSpeechRecognizer.hpp"
#include "Intern/ReplySynthesizer.hpp"
#include "Platform/ModuleAudioOutput.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
#include <QTextToSpeech>
#endif

#include <algorithm>
#include <deque>
#include <dlfcn.h>
#include <thread>

namespace quillabode {

namespace {

// A sentence longer than this is cut at a comma or a space, so that the first sound comes soon.
constexpr qsizetype pieceLimit = 160;

std::deque<QString> piecesOfReply(const QString& text) {
    std::deque<QString> pieces;
    QString piece;
    const auto flush = [&] {
        if (!piece.trimmed().isEmpty()) pieces.push_back(piece.trimmed());
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        piece += c;
        const bool atEnd = i + 1 == text.size() || text[i + 1].isSpace();
        if (c == u'\n' || ((c == u'.' || c == u'!' || c == u'?') && atEnd)) {
            flush();
            continue;
        }
        if (piece.size() < pieceLimit) continue;
        // Too long: cut after the last comma-like mark, else the last space, else here.
        qsizetype cut = -1;
        for (const QChar mark : {u',', u';', u':'})
            cut = std::max(cut, piece.lastIndexOf(mark));
        if (cut < pieceLimit / 3) cut = piece.lastIndexOf(u' ');
        if (cut < pieceLimit / 3) cut = piece[piece.size() - 1].isHighSurrogate() ? piece.size() - 2 : piece.size() - 1;
        const QString rest = piece.mid(cut + 1);
        piece.truncate(cut + 1);
        flush();
        piece = rest;
    }
    flush();
    return pieces;
}

} // namespace

/// What speaks a reply. Made, used and destroyed on the main thread.
class QtAssistantSpeaker::Engine {
public:
    /// Runs on the main thread once the reply was spoken to its end, with whether a part of it could not be.
    using Ended = std::function<void(bool failed)>;

    virtual ~Engine() = default;
    /// Speaks the reply, after silencing the one before.
    virtual void say(const QString& text, const QLocale& locale, Ended ended) = 0;
    /// Silences the reply at once; its `ended` is not called.
    virtual void cut() = 0;
};

namespace {

/// Flite's voice from the speech module, each sentence made on a thread of its own and played through the audio
/// output's mixer, which feeds the sound server only as fast as it plays.
class FliteEngine final : public QtAssistantSpeaker::Engine {
public:
    FliteEngine(std::shared_ptr<ReplySynthesizer> synthesizer, std::unique_ptr<ModuleAudioOutput> output,
                MainThread::Poster toMain)
        : synthesizer_(std::move(synthesizer)), output_(std::move(output)), toMain_(std::move(toMain)),
          queue_(std::make_unique<SerialQueue>("quillabode.voice")) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { played(); });
    }

    ~FliteEngine() override {
        *alive_ = false;
        cut();
    }

    void say(const QString& text, const QLocale&, Ended ended) override {
        cut();
        ended_ = std::move(ended);
        failed_ = false;
        const auto pieces = piecesOfReply(text);
        remaining_ = pieces.size();
        const int rate = output_->mixer().sampleRate();
        for (const QString& piece : pieces)
            queue_->async([synthesizer = synthesizer_, text = piece.toStdString(), rate, reply = reply_, alive = alive_,
                           toMain = toMain_, this] {
                AudioClip clip = synthesizer->synthesize(text);
                if (!clip.samples.empty()) clip = clip.resampled(rate);
                toMain([alive, reply, this, text, clip = std::move(clip)]() mutable {
                    if (*alive) arrived(reply, text, std::move(clip));
                });
            });
        if (remaining_ == 0) finish();
    }

    void cut() override {
        ++reply_;
        queue_->cancelPending();
        clips_.clear();
        ended_ = nullptr;
        remaining_ = 0;
        timer_.stop();
        if (voice_) output_->mixer().stop(*voice_);
        voice_.reset();
    }

private:
    void arrived(std::uint64_t reply, const std::string& text, AudioClip clip) {
        if (reply != reply_) return;
        if (clip.samples.empty()) {
            Log::error("A sentence of a spoken reply could not be spoken: " + text);
            failed_ = true;
            --remaining_;
        } else {
            clips_.push_back(std::make_shared<const AudioClip>(std::move(clip)));
        }
        next();
    }

    void next() {
        if (voice_) return;
        if (!clips_.empty()) {
            voice_ = output_->mixer().play(clips_.front(), 1, 0);
            clips_.pop_front();
            timer_.start();
            return;
        }
        if (remaining_ == 0) finish();
    }

    void played() {
        if (!voice_ || output_->mixer().isPlaying(*voice_)) return;
        voice_.reset();
        timer_.stop();
        --remaining_;
        next();
    }

    void finish() {
        auto ended = std::move(ended_);
        ended_ = nullptr;
        if (ended) ended(failed_);
    }

    std::shared_ptr<ReplySynthesizer> synthesizer_;
    std::unique_ptr<ModuleAudioOutput> output_;
    MainThread::Poster toMain_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t reply_ = 0;
    Ended ended_;
    bool failed_ = false;
    /// Sentences of the reply not yet played to their end, or failed.
    std::size_t remaining_ = 0;
    std::deque<std::shared_ptr<const AudioClip>> clips_;
    std::optional<AudioMixer::VoiceID> voice_;
    QTimer timer_;
    // Last: its destructor waits for a sentence being made, which must find the engine whole.
    std::unique_ptr<SerialQueue> queue_;
};

#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH

/// A Qt TextToSpeech engine, made, used and destroyed on its own thread: speech-dispatcher's engine lists every
/// voice of every module as it is made, which takes seconds on a desktop with many.
class QtEngine final : public QtAssistantSpeaker::Engine {
public:
    /// What the engine's thread knows of the reply being spoken.
    struct Side {
        Ended ended;
        bool started = false;
        QString problem;
    };

    QtEngine(QThread* thread, QTextToSpeech* speech, MainThread::Poster toMain)
        : thread_(thread), speech_(speech), toMain_(std::move(toMain)) {
        // Connected on the engine's thread, where its signals are delivered.
        QMetaObject::invokeMethod(
            speech_,
            [speech = speech_, side = side_, toMain = toMain_] {
                QObject::connect(
                    speech, &QTextToSpeech::errorOccurred, speech,
                    [side](QTextToSpeech::ErrorReason, const QString& message) { side->problem = message; });
                QObject::connect(speech, &QTextToSpeech::stateChanged, speech,
                                 [side, toMain](QTextToSpeech::State state) {
                                     if (!side->ended) return;
                                     if (state == QTextToSpeech::Speaking) side->started = true;
                                     const bool failed = state == QTextToSpeech::Error;
                                     if (!failed && !(state == QTextToSpeech::Ready && side->started)) return;
                                     if (failed)
                                         Log::error("A spoken reply could not be spoken: " +
                                                    (side->problem.isEmpty() ? std::string("the speech engine failed")
                                                                             : side->problem.toStdString()));
                                     auto ended = std::move(side->ended);
                                     side->ended = nullptr;
                                     toMain([ended, failed] { ended(failed); });
                                 });
            },
            Qt::QueuedConnection);
    }

    ~QtEngine() override { end(thread_, speech_); }

    /// Silences the engine and ends it and its thread, on that thread after what was asked of it before.
    static void end(QThread* thread, QTextToSpeech* speech) {
        QMetaObject::invokeMethod(
            speech,
            [speech] {
                speech->stop();
                // The thread deletes it as it finishes.
                speech->deleteLater();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        thread->wait();
        delete thread;
    }

    void say(const QString& text, const QLocale& locale, Ended ended) override {
        QMetaObject::invokeMethod(
            speech_,
            [speech = speech_, side = side_, text, locale, ended = std::move(ended)]() mutable {
                side->ended = std::move(ended);
                side->started = false;
                side->problem.clear();
                if (speech->locale().language() != locale.language()) speech->setLocale(locale);
                speech->say(text);
            },
            Qt::QueuedConnection);
    }

    void cut() override {
        QMetaObject::invokeMethod(
            speech_,
            [speech = speech_, side = side_] {
                if (!side->ended && !side->started) return;
                side->ended = nullptr;
                side->started = false;
                speech->stop();
            },
            Qt::QueuedConnection);
    }

private:
    QThread* thread_;
    QTextToSpeech* speech_;
    MainThread::Poster toMain_;
    std::shared_ptr<Side> side_ = std::make_shared<Side>();
};

/// Makes the named engine on a thread of its own; `made` gets it and its thread on the main thread, or none of
/// either when the engine does not work. The thread is ended, or handed over, there.
void makeQtEngine(const QString& name, MainThread::Poster toMain,
                  std::function<void(QThread* thread, QTextToSpeech* speech)> made) {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("quillabode.speech"));
    thread->start();
    auto* anchor = new QObject;
    anchor->moveToThread(thread);
    QMetaObject::invokeMethod(
        anchor,
        [anchor, name, thread, toMain, made = std::move(made)] {
            anchor->deleteLater();
            auto* speech = new QTextToSpeech(name);
            // speech-dispatcher's engine starts in error when it has no voice for the process's locale (as under
            // the C locale) yet speaks once given a language it has voices for; each reply sets its own.
            if (speech->state() == QTextToSpeech::Error) speech->setLocale(QLocale(QLocale::English));
            if (speech->state() == QTextToSpeech::Error && speech->availableVoices().isEmpty()) {
                Log::info("The speech engine " + name.toStdString() + " does not work here");
                delete speech;
                speech = nullptr;
            }
            toMain([thread, speech, made] {
                if (speech) {
                    made(thread, speech);
                    return;
                }
                thread->quit();
                thread->wait();
                delete thread;
                made(nullptr, nullptr);
            });
        },
        Qt::QueuedConnection);
}

#endif

/// Flite's synthesiser from the speech module beside the audio module; none when it cannot be loaded.
std::shared_ptr<ReplySynthesizer> loadFlite(const std::filesystem::path& audioModule) {
    const std::filesystem::path module = ModuleSpeechRecognizer::besideFile(audioModule);
    // The library comes from our own program's folder, never from a search path.
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make =
        library ? reinterpret_cast<MakeReplySynthesizer>(dlsym(library, makeReplySynthesizerSymbol)) : nullptr;
    if (make == nullptr) {
        const char* reason = dlerror();
        Log::error("Flite's voice is not available: the speech module could not be loaded (" +
                   std::string(reason ? reason : module.string()) + ")");
        if (library) dlclose(library);
        return nullptr;
    }
    // The module stays loaded for as long as the program runs.
    return std::shared_ptr<ReplySynthesizer>(make());
}

} // namespace

std::vector<std::string> QtAssistantSpeaker::piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    for (const QString& piece : piecesOfReply(QString::fromStdString(text)))
        pieces.push_back(piece.toStdString());
    return pieces;
}

QtAssistantSpeaker::QtAssistantSpeaker(std::filesystem::path audioModule, std::string engine)
    : audioModule_(std::move(audioModule)), engineWanted_(std::move(engine)), toMain_(MainThread::poster()) {}

QtAssistantSpeaker::~QtAssistantSpeaker() {
    *alive_ = false;
    if (engine_) engine_->cut();
}

void QtAssistantSpeaker::prepare() {
    if (choice_ != Choice::notStarted) return;
    choice_ = Choice::choosing;
    const auto chooseFlite = [this] {
        if (!engineWanted_.empty() && engineWanted_ != "flite") {
            chose(nullptr, {});
            return;
        }
        // Loading the module and the voice reads some megabytes: not on the main thread.
        std::thread([module = audioModule_, alive = alive_, toMain = toMain_, this] {
            auto synthesizer = loadFlite(module);
            toMain([alive, synthesizer, this] {
                if (!*alive) return;
                if (!synthesizer) {
                    chose(nullptr, {});
                    return;
                }
                auto output = std::make_unique<ModuleAudioOutput>(audioModule_);
                if (!output->isAvailable()) {
                    Log::info("Flite's voice has no sound device to play through");
                    chose(nullptr, {});
                    return;
                }
                chose(std::make_unique<FliteEngine>(synthesizer, std::move(output), toMain_), "flite");
            });
        }).detach();
    };
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    QString qtEngine;
    if (engineWanted_.empty()) {
        if (QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) qtEngine = QStringLiteral("speechd");
    } else if (engineWanted_ != "flite") {
        qtEngine = QString::fromStdString(engineWanted_);
    }
    if (!qtEngine.isEmpty()) {
        makeQtEngine(qtEngine, toMain_,
                     [alive = alive_, this, chooseFlite, qtEngine](QThread* thread, QTextToSpeech* speech) {
                         if (!*alive) {
                             // Gone meanwhile: the engine ends on its own thread, and the thread with it.
                             if (thread) QtEngine::end(thread, speech);
                             return;
                         }
                         if (speech)
                             chose(std::make_unique<QtEngine>(thread, speech, toMain_), qtEngine.toStdString());
                         else
                             chooseFlite();
                     });
        return;
    }
#endif
    chooseFlite();
}

void QtAssistantSpeaker::chose(std::unique_ptr<Engine> engine, std::string name) {
    engine_ = std::move(engine);
    chosenName_ = engine_ ? std::move(name) : std::string();
    choice_ = Choice::chosen;
    if (!engine_) Log::info("Spoken replies are not available: no speech synthesiser works on this system");
    if (waiting_) {
        const Request request = *waiting_;
        waiting_.reset();
        start(request);
    }
}

bool QtAssistantSpeaker::isAvailable() {
    prepare();
    while (choice_ != Choice::chosen) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return engine_ != nullptr;
}

void QtAssistantSpeaker::speak(const std::string& text, const std::string& languageCode) {
    ++reply_;
    waiting_.reset();
    if (text.empty()) return;
    prepare();
    const Request request{text, languageCode.empty() ? std::string("en") : languageCode};
    if (choice_ != Choice::chosen) {
        waiting_ = request;
        return;
    }
    start(request);
}

void QtAssistantSpeaker::start(const Request& request) {
    if (!engine_) return;
    engine_->say(QString::fromStdString(request.text), QLocale(QString::fromStdString(request.languageCode)),
                 [alive = alive_, reply = reply_, this](bool failed) {
                     if (!*alive || reply != reply_) return;
                     ++(failed ? tally_.failed : tally_.finished);
                 });
}

void QtAssistantSpeaker::stopSpeaking() {
    ++reply_;
    waiting_.reset();
    if (engine_) engine_->cut();
}

} // namespace quillabode
