#include "Intern/OrlekInternRuntime.hpp"

#include "Foundation/MainThread.hpp"
#include "Intern/MicrophoneCapture.hpp"
#include "Intern/OrlekArt.hpp"
#include "Intern/OrlekInternRuntimeParts.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/Recorder.hpp"
#include "Platform/Pointer.hpp"

#include <QLineEdit>
#include <QMenu>

#include <ctime>

namespace quillabode {

namespace {

/// No sound device: every line ends at once and the text is typed out as usual.
class SilentVoice final : public OrlekVoice {
public:
    void say(const std::string&, Started onStart, Ended onEnd) override {
        if (onStart) onStart();
        if (onEnd) onEnd(std::nullopt);
    }
    void blip(orlek::Blip) override {}
    void stop() override {}
};

class SpeakerVoice final : public OrlekVoice {
public:
    explicit SpeakerVoice(orlek::Speaker& speaker) : speaker_(speaker) {}
    void say(const std::string& text, Started onStart, Ended onEnd) override {
        speaker_.say(text, std::move(onStart), std::move(onEnd));
    }
    void blip(orlek::Blip blip) override { speaker_.blip(blip); }
    void stop() override { speaker_.stop(); }

private:
    orlek::Speaker& speaker_;
};

std::string isoStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

orlek::ConversationServices OrlekInternRuntime::realServices() {
    parts_ = std::make_unique<Parts>(*this);
    Parts& parts = *parts_;
    const auto poster = MainThread::poster();
    std::weak_ptr<bool> alive = alive_;
    // Runs blocking calendar work off the main thread and hands its result back there.
    auto offMain = [&parts, poster, alive](auto work, auto done) {
        parts.calendar.async([work = std::move(work), done = std::move(done), poster, alive]() mutable {
            auto result = work();
            poster([result = std::move(result), done = std::move(done), alive]() mutable {
                if (alive.lock()) done(std::move(result));
            });
        });
    };
    orlek::ConversationServices s;
    s.agenda = [&parts, offMain](const std::string& account, int days, auto done) {
        offMain(
            [&parts, account, days]() -> orlek::ConversationServices::Agenda {
                try {
                    return parts.gcal.agenda(account, days);
                } catch (const orlek::CalendarError& error) {
                    return error;
                }
            },
            std::move(done));
    };
    s.people = [&parts, offMain](const std::string& account, auto done) {
        offMain([&parts, account] { return parts.gcal.people(account); }, std::move(done));
    };
    s.rooms = [&parts, offMain](const std::string& account, auto done) {
        offMain([&parts, account] { return parts.gcal.rooms(account); }, std::move(done));
    };
    s.free = [&parts, offMain](const std::string& account, const std::string& date, const std::string& start,
                               const std::string& end, auto done) {
        offMain(
            [&parts, account, date, start, end]() -> orlek::ConversationServices::Free {
                try {
                    return parts.gcal.free(account, date, start, end);
                } catch (const orlek::CalendarError& error) {
                    return error;
                }
            },
            std::move(done));
    };
    s.apply = [&parts, offMain](const orlek::Action& action, const std::string& account, auto done) {
        offMain([&parts, action, account] { return parts.gcal.apply(action, account); }, std::move(done));
    };
    // The brain's start and stop wait for its queue; a launch takes a few milliseconds.
    s.startBrain = [&parts] { parts.brain.start(); };
    s.stopBrain = [&parts] { parts.brain.stop(); };
    s.brainStartFailure = [&parts] { return parts.brain.startFailure(); };
    s.ask = [this, &parts](const std::string& message, auto done) {
        parts.brain.ask(message, orlek::brainTimeout(env_.config), std::move(done));
    };

    orlek::MailAssistant::Services mail;
    mail.mailPermission = [this](const std::string& account) { return env_.config.mailPermission(account); };
    mail.ask = [this, &parts](const std::string& message, orlek::MailAssistant::Answer answer) {
        parts.mailBrain.ask(message, orlek::brainTimeout(env_.config), std::move(answer));
    };
    mail.stopBrain = [&parts] { parts.mailBrain.stop(); };
    mail.script = [resources = env_.resources] { return orlek::mailScript(resources); };
    mail.run = [this, offMain](std::vector<std::string> arguments, const std::string& account, auto done) {
        const auto node = env_.config.node();
        offMain([node, arguments, account] { return orlek::runScript(node, arguments, account, 30); }, std::move(done));
    };
    mail.now = [] { return isoStamp(); };
    parts.mail = std::make_unique<orlek::MailAssistant>(std::move(mail));
    s.mail = [&parts](const std::string& question, const std::string& account, auto done) {
        parts.mail->answer(question, account, std::move(done));
    };
    s.resetMail = [&parts] { parts.mail->reset(); };

    if (!env_.voice && env_.audio) {
        parts.transport = std::make_unique<orlek::QtVoiceTransport>();
        parts.player = std::make_unique<orlek::MixerSpeechPlayer>(*env_.audio, env_.scheduler);
        orlek::Speaker::Options options;
        options.mutedForTesting = env_.mutedForTesting;
        parts.speaker =
            std::make_unique<orlek::Speaker>(env_.config, log_, env_.scheduler, *parts.player, *parts.transport,
                                             orlek::SpeechCache(orlek::SpeechCache::defaultFolder()), options);
        ownVoice_ = std::make_unique<SpeakerVoice>(*parts.speaker);
    }
    return s;
}

void OrlekInternRuntime::ready() {
    if (controller_) return;
    orlek::ConversationServices services = env_.services ? *env_.services : realServices();
    if (!env_.voice && !ownVoice_) ownVoice_ = std::make_unique<SilentVoice>();
    OrlekVoice& voice = env_.voice ? *env_.voice : *ownVoice_;
    const auto art = OrlekArt::shared(env_.resources);
    controller_ = std::make_unique<OrlekController>(OrlekController::Environment{
        env_.config, env_.scheduler, env_.clock, env_.screens, env_.pointer, env_.reduceMotion, voice, art,
        OrlekArt::font(22, env_.resources), OrlekArt::font(18, env_.resources),
        static_cast<std::uint32_t>(env_.clock.uptime() * 1000)});
    orlek::AudioCapture* capture = env_.capture;
    if (!capture) {
        ownCapture_ =
            std::make_unique<MicrophoneCapture>([module = env_.audioModule]() -> std::unique_ptr<AudioInputDevice> {
                if (!module) return nullptr;
                return MicrophoneCapture::loadModuleInput(*module);
            });
        capture = ownCapture_.get();
    }
    std::function<std::optional<std::filesystem::path>()> folder = orlek::privateRecordingFolder;
    if (env_.recordingFolder) folder = env_.recordingFolder;
    recorder_ = std::make_unique<orlek::Recorder>(*capture, env_.scheduler, env_.clock, std::move(folder));
    orlek::ConversationView& view = *this;
    conversation_ =
        std::make_unique<orlek::Conversation>(env_.config, log_, env_.clock, env_.scheduler, view, std::move(services));

    std::weak_ptr<bool> alive = alive_;
    const auto guarded = [this](auto action) { return orlek::guarded(alive_, *this, std::move(action)); };
    OrlekController& c = *controller_;
    c.onClick = guarded([](OrlekInternRuntime& self) {
        if (self.onClick) self.onClick();
    });
    c.menuProvider = [this, alive]() -> std::unique_ptr<QMenu> {
        // The application shows its own character menu, which carries his items.
        if (alive.lock() && onMenu) onMenu(env_.pointer.location());
        return nullptr;
    };
    c.onUserClose = guarded([](OrlekInternRuntime& self) {
        self.conversation_->reset();
        self.grabEscape(false);
        if (self.onUserClose) self.onUserClose();
    });
    c.onGeometryChanged = guarded([](OrlekInternRuntime& self) {
        if (self.onMoved) self.onMoved();
    });
    c.onResize = guarded([](OrlekInternRuntime& self, double height) {
        if (self.onResize) self.onResize(height - self.controller_->spriteView().groundRect().height());
    });
    c.onSubmit = guarded([](OrlekInternRuntime& self, const std::string& text) {
        self.conversation_->setVoiceTurn(false);
        self.conversation_->handle(text);
    });
    c.onChoice = guarded([](OrlekInternRuntime& self, bool yes) { self.conversation_->choose(yes); });
    recorder_->onLevel =
        guarded([](OrlekInternRuntime& self, float level) { self.controller_->dialog().setLevel(level); });
    c.onMic = guarded([](OrlekInternRuntime& self) {
        // While recording the mic button ends it early and keeps what was said.
        if (self.recording()) {
            self.recorder_->stop(false);
            return;
        }
        self.conversation_->setVoiceTurn(true);
        self.startListening();
    });
    c.onType = guarded([](OrlekInternRuntime& self) {
        self.conversation_->setVoiceTurn(false);
        if (!self.recording()) {
            self.showInputRow();
            return;
        }
        self.switchingToType_ = true;
        self.recorder_->stop(true);
        self.switchingToType_ = false;
    });
    c.attachmentObstacles = [this, alive]() -> std::vector<Rect> {
        if (alive.lock() && attachmentObstacles) return attachmentObstacles();
        return {};
    };
}

} // namespace quillabode
