/*
 * Wires the calendar assistant to this desktop: it gathers calendars, voice, brain, settings panes
 * and clock into one Environment, mostly of callbacks, and hands that to CustomerInternModel.
 * Calendar services, brain lookups and brain runners are made only when those callbacks are
 * called. The callbacks share ownership of the consent, the calendar module and the process
 * executor, while the settings and the clock are borrowed by pointer and must outlive the model.
 * The audio module's path is used by several parts and moved only at its last use, so the order of
 * steps in both factories matters.
 */
#include "Intern/StandardCustomerInternModel.hpp"

#include "Foundation/DateTimeText.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SessionBus.hpp"
#include "Intern/AssistantMicrophone.hpp"
#include "Intern/MicrophoneCapture.hpp"
#include "Intern/ModuleCalendarStore.hpp"
#include "Intern/ModuleSpeechRecognizer.hpp"
#include "Intern/QtAssistantSpeaker.hpp"
#include "Platform/SystemTimeWatcher.hpp"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <optional>

namespace quillabode {

namespace {

/// Linux has no per-application microphone or speech-recognition permission: recognition never leaves
/// the computer, and a missing microphone is reported when dictation starts.
class DesktopVoicePermissions final : public InternVoicePermissions {
public:
    InternVoiceAuthorization microphone() const override { return InternVoiceAuthorization::authorized; }
    // Answers inside the call, so the caller's callback has already run when the request returns.
    void requestMicrophone(std::function<void(bool)> done) override { done(true); }
    InternVoiceAuthorization speechRecognition() const override { return InternVoiceAuthorization::authorized; }
    void requestSpeechRecognition(std::function<void(bool)> done) override { done(true); }
};

/// The language part of the user's locale ("en" for "en_US").
std::string languageCode() {
    const std::string locale = DateTimeText::userLocale();
    // Cuts at the first separator: "pt_BR.UTF-8" gives "pt". Without a separator the search
    // returns npos and the whole locale is kept; an empty result falls back to "en".
    const std::string language = locale.substr(0, locale.find_first_of("_-.@"));
    return language.empty() ? std::string("en") : language;
}

// Gives an empty string when nothing executable of that name is found, which
// desktopPrivacyCommand() takes as missing.
std::string programOnPath(const std::string& name) {
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

} // namespace

// The result is either empty or exactly two strings, program and argument; openPrivacyPane below
// indexes both after checking only for empty.
std::vector<std::string> desktopPrivacyCommand(const std::string& pane,
                                               const std::function<std::string(const std::string&)>& findProgram) {
    if (pane != "Microphone") return {};
    // Tried in this order, and the first one found wins. If only the second exists, at
    // /usr/bin/gnome-control-center, the result is that path followed by "sound".
    const std::pair<const char*, const char*> openers[] = {
        {"pavucontrol", "--tab=4"}, {"gnome-control-center", "sound"}, {"kcmshell5", "kcm_pulseaudio"}};
    for (const auto& [name, argument] : openers)
        if (const std::string program = findProgram(name); !program.empty()) return {program, argument};
    return {};
}

void askForCalendarsInDialog(std::function<void(bool)> answer) {
    // The question is posted, so this function can return before the user has answered; the answer
    // is then given from the dialog's signal.
    MainThread::post([answer = std::move(answer)] {
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Intern"),
                                    QStringLiteral("Allow Intern to read and update the calendars on this computer?"),
                                    QMessageBox::Yes | QMessageBox::No);
        box->setInformativeText(QStringLiteral("Changes always wait for your YES."));
        // The box has no parent and nothing else keeps a pointer to it, so it must delete itself
        // once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Any result but Yes counts as a refusal, including a dialog dismissed without choosing a
        // button.
        QObject::connect(box, &QMessageBox::finished, box,
                         [answer](int result) { answer(result == QMessageBox::Yes); });
        // open() returns at once, unlike exec(), which would run a nested event loop here.
        box->open();
    });
}

// Without a session bus `installed` is not looked at: (false, true) still gives the advice for the
// missing bus.
std::string calendarServiceAdvice(bool sessionBus, bool installed) {
    if (!sessionBus) return adviceFor(InternCalendarOutage::noSessionBus);
    return adviceFor(installed ? InternCalendarOutage::notRunning : InternCalendarOutage::notInstalled);
}

std::shared_ptr<CustomerInternVoice> makeStandardCustomerInternVoice(Scheduler& scheduler,
                                                                     std::filesystem::path audioModule) {
    // Stays null for a language other than English, and the voice is then built without a
    // recogniser.
    std::shared_ptr<InternSpeechRecognizer> recognizer;
    // The only model installed here is US English; other languages get no recogniser.
    if (languageCode() == "en")
        recognizer = std::make_shared<ModuleSpeechRecognizer>(ModuleSpeechRecognizer::besideFile(audioModule),
                                                              ModuleSpeechRecognizer::defaultModelFolder());
    auto speaker = std::make_shared<QtAssistantSpeaker>(audioModule);
    // The module is loaded when the microphone calls this function, not here. The path is moved
    // into it, so the recogniser and the speaker above must have taken theirs first.
    auto microphone = std::make_shared<AssistantMicrophone>(
        [module = std::move(audioModule)] { return MicrophoneCapture::loadModuleInput(module); });
    return std::make_shared<CustomerInternVoice>(
        CustomerInternVoice::Backends{std::make_shared<DesktopVoicePermissions>(), std::move(microphone),
                                      std::move(recognizer), std::move(speaker)},
        scheduler, MainThread::poster(), languageCode());
}

std::unique_ptr<CustomerInternModel> makeStandardCustomerInternModel(SettingsStore& defaults, Scheduler& scheduler,
                                                                     const Clock& clock,
                                                                     InternCalendarConsent::Ask askForCalendars,
                                                                     std::filesystem::path audioModule) {
    // Shared by the calendar stores and the privacy pane callback, so an answer given through the
    // pane is held by the same object the stores were given.
    auto consent = std::make_shared<InternCalendarConsent>(defaults, std::move(askForCalendars));
    const auto home = Paths::home();
    // Without a home folder the brain is looked for and run with "/" instead.
    const std::string homePath = home ? home->string() : std::string("/");
    // Taken once and copied into both brain callbacks, so the brain is located and run with the
    // same variables.
    const InternEnvironment variables = processEnvironment();
    auto executor = std::make_shared<InternLocalProcessExecutor>();

    CustomerInternModel::Environment environment;
    environment.defaults = &defaults;
    // The calendar store's libraries are loaded at the first look at the calendars, not at start.
    auto calendars = std::make_shared<CalendarModule>(CalendarModule::besideFile(audioModule));
    // The zone is read on each call and given to both the store and the service, so the two agree
    // and a service made after a zone change uses the new one.
    environment.makeCalendar = [consent, calendars] {
        const TimeZone zone = SystemTimeWatcher::currentTimeZone();
        return std::make_shared<CalendarService>(calendars->makeStore(consent, zone), zone);
    };
    // The last use of the path: the calendar module above had to read it before this move.
    environment.voice = makeStandardCustomerInternVoice(scheduler, std::move(audioModule));
    environment.locate = [homePath, variables, executor](InternBrainKind kind, std::stop_token stop) {
        return BrainLocator(homePath, variables, executor).locate(kind, stop);
    };
    environment.makeBrain = [homePath, variables, executor](const InternBrainLocation& location) {
        return std::make_shared<InternBrainRunner>(location, executor, variables, homePath);
    };
    // The calendar's only setting here is the assistant's own question: opening it asks again, and
    // "Check again" reads the answer.
    // Looked up once: the setup view asks on every change of the model.
    const bool soundSettings = !desktopPrivacyCommand("Microphone", &programOnPath).empty();
    environment.canOpenPrivacyPane = [soundSettings](const std::string& pane) {
        return pane == "Calendars" || (pane == "Microphone" && soundSettings);
    };
    // For the calendars the answer itself is dropped and only its arrival is passed on. True means
    // that the question was put, not that the user agreed.
    environment.openPrivacyPane = [consent](const std::string& pane, std::function<void()> answered) {
        if (pane == "Calendars") {
            consent->request([answered = std::move(answered)](bool) { answered(); });
            return true;
        }
        // Looked up again at the time of opening, so a program removed since the start gives false
        // here even though canOpenPrivacyPane still says yes.
        const auto command = desktopPrivacyCommand(pane, &programOnPath);
        if (command.empty()) return false;
        return QProcess::startDetached(QString::fromStdString(command[0]), {QString::fromStdString(command[1])});
    };
    environment.clock = &clock;
    environment.toMain = MainThread::poster();
    environment.calendarWatch = calendars->makeWatch();
    environment.timeZoneNotification = SystemTimeWatcher::timeZoneChangedNotification;
    // An outage reported by the store is used as it is; only without one are the session bus and
    // the installed programs checked here.
    environment.calendarServiceAdvice = [](std::optional<InternCalendarOutage> outage) {
        // The store looked on the bus itself; its answer is the one to give.
        if (outage) return std::optional(adviceFor(*outage));
        return std::optional<std::string>(
            calendarServiceAdvice(SessionBus::present(), calendarServiceProgramsInstalled()));
    };
    return std::make_unique<CustomerInternModel>(std::move(environment));
}

} // namespace quillabode
