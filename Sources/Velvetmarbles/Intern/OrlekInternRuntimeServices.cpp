/*
 * Runs the intern's blocking calendar and mail scripts on worker threads and brings each result
 * back through the main-thread poster. The constructor ties the mail assistant to its own brain
 * and script runner with callbacks, and conversationServices() hands out closures over this
 * object. Script work goes through offMain, whereas brain questions go straight to the brain with
 * a timeout taken from the config. A shared flag, dropped at destruction, decides whether a late
 * result still reaches its callback.
 */
#include "Intern/OrlekInternRuntimeServices.hpp"

#include "Intern/QtVoiceTransport.hpp"
#include "Orlek/MailAssistant.hpp"
#include "Orlek/MixerSpeechPlayer.hpp"
#include "Orlek/Speaker.hpp"

#include <ctime>

namespace quillabode {

namespace {

std::string isoStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r fills the local struct instead of the C library's shared one, so a call on another
    // thread cannot overwrite it. It gives UTC, which the literal Z in the format states.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

// The later members are built from env_, not from the parameter, which has been moved from by
// then. This relies on env_ being declared first in the class.
OrlekInternRuntimeServices::OrlekInternRuntimeServices(Environment environment)
    : env_(std::move(environment)), gcal_(env_.config, env_.log, env_.clock),
      brain_(orlek::personaPrompt(), env_.config, env_.log, env_.scheduler),
      mailBrain_(orlek::mailPrompt(), env_.config, env_.log, env_.scheduler) {
    orlek::MailAssistant::Services mail;
    mail.mailPermission = [this](const std::string& account) { return env_.config.mailPermission(account); };
    mail.ask = [this](const std::string& message, orlek::MailAssistant::Answer answer) {
        mailBrain_.ask(message, orlek::brainTimeout(env_.config), std::move(answer));
    };
    // Stops only the mail brain; the conversation's brain keeps running.
    mail.stopBrain = [this] { mailBrain_.stop(); };
    mail.script = [resources = env_.resources] { return orlek::mailScript(resources); };
    mail.run = [this](std::vector<std::string> arguments, const std::string& account, auto done) {
        // The node setting is read here, before the work moves to its thread, so the worker holds
        // copies and never touches the config.
        const auto node = env_.config.node();
        offMain([node, arguments, account] { return orlek::runScript(node, arguments, account, 30); }, std::move(done));
    };
    mail.now = [] { return isoStamp(); };
    mail_ = std::make_unique<orlek::MailAssistant>(std::move(mail));

    if (env_.audio) {
        transport_ = std::make_unique<orlek::QtVoiceTransport>();
        player_ = std::make_unique<orlek::MixerSpeechPlayer>(*env_.audio, env_.scheduler);
        orlek::Speaker::Options options;
        options.mutedForTesting = env_.mutedForTesting;
        // The speaker takes references to the player and the transport, so both must exist first.
        // It is declared after them and is therefore destroyed before them.
        speaker_ = std::make_unique<orlek::Speaker>(env_.config, env_.log, env_.scheduler, *player_, *transport_,
                                                    orlek::SpeechCache(orlek::SpeechCache::defaultFolder()), options);
    }
}

// The flag goes before any member does, so a result still waiting to be delivered finds it expired
// and is dropped.
OrlekInternRuntimeServices::~OrlekInternRuntimeServices() { alive_.reset(); }

// The worker uses its own copy of the poster and a weak reference to the flag. The flag is tested
// inside the posted step, on the main thread where this object is also destroyed, so it cannot
// expire between the test and the call to `done`.
template <typename Work, typename Done> void OrlekInternRuntimeServices::offMain(Work work, Done done) {
    calendar_.async([work = std::move(work), done = std::move(done), poster = poster_,
                     alive = std::weak_ptr<bool>(alive_)]() mutable {
        auto result = work();
        poster([result = std::move(result), done = std::move(done), alive]() mutable {
            if (alive.lock()) done(std::move(result));
        });
    });
}

orlek::ConversationServices OrlekInternRuntimeServices::conversationServices() {
    orlek::ConversationServices s;
    s.agenda = [this](const std::string& account, int days, auto done) {
        offMain(
            [this, account, days]() -> orlek::ConversationServices::Agenda {
                // The error becomes an ordinary return value, because an exception thrown on the
                // worker could not reach `done` on the main thread.
                try {
                    return gcal_.agenda(account, days);
                } catch (const orlek::CalendarError& error) {
                    return error;
                }
            },
            std::move(done));
    };
    s.people = [this](const std::string& account, auto done) {
        offMain([this, account] { return gcal_.people(account); }, std::move(done));
    };
    s.rooms = [this](const std::string& account, auto done) {
        offMain([this, account] { return gcal_.rooms(account); }, std::move(done));
    };
    s.free = [this](const std::string& account, const std::string& date, const std::string& start,
                    const std::string& end, auto done) {
        offMain(
            [this, account, date, start, end]() -> orlek::ConversationServices::Free {
                try {
                    return gcal_.free(account, date, start, end);
                } catch (const orlek::CalendarError& error) {
                    return error;
                }
            },
            std::move(done));
    };
    // The action and account are captured by value, since the caller's references may be gone when
    // the worker runs.
    s.apply = [this](const orlek::Action& action, const std::string& account, auto done) {
        offMain([this, action, account] { return gcal_.apply(action, account); }, std::move(done));
    };
    // The brain's start and stop wait for its queue; a launch takes a few milliseconds.
    s.startBrain = [this] { brain_.start(); };
    s.stopBrain = [this] { brain_.stop(); };
    s.brainStartFailure = [this] { return brain_.startFailure(); };
    s.ask = [this](const std::string& message, auto done) {
        brain_.ask(message, orlek::brainTimeout(env_.config), std::move(done));
    };
    s.mail = [this](const std::string& question, const std::string& account, auto done) {
        mail_->answer(question, account, std::move(done));
    };
    s.resetMail = [this] { mail_->reset(); };
    return s;
}

// Script runs under way are left alone, and their results still arrive while this object lives.
void OrlekInternRuntimeServices::stopBrains() {
    brain_.stop();
    mailBrain_.stop();
}

} // namespace quillabode
