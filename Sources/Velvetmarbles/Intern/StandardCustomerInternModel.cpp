#include "Intern/StandardCustomerInternModel.hpp"

#include "EvolutionInternStore.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/TimeZone.hpp"
#include "Intern/CustomerInternModel.hpp"
#include "Intern/InternCalendarConsent.hpp"

#include <QMessageBox>
#include <QPointer>

#include <stdexcept>

extern char** environ;

namespace quillabode {

namespace {

/// Linux asks no per-application microphone or speech permission.
class DesktopVoicePermissions final : public InternVoicePermissions {
public:
    InternVoiceAuthorization microphone() const override { return InternVoiceAuthorization::authorized; }
    void requestMicrophone(std::function<void(bool)> done) override { done(true); }
    InternVoiceAuthorization speechRecognition() const override { return InternVoiceAuthorization::authorized; }
    void requestSpeechRecognition(std::function<void(bool)> done) override { done(true); }
};

/// Without a recogniser nothing listens: starting says so instead of pretending.
class NoMicrophone final : public InternAudioEngine {
public:
    InternAudioFormat inputFormat() override { return {}; }
    void installTap(std::size_t, InternAudioFormat, Tap) override {}
    void removeTap() override {}
    void start() override { throw std::runtime_error("No microphone is available. Use Type."); }
    void stop() override {}
};

InternEnvironment processEnvironment() {
    InternEnvironment values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        if (const auto equals = text.find('='); equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return values;
}

/// Asks on the main thread whether the assistant may read and change the user's calendars.
void askForCalendars(std::function<void(bool)> answer) {
    MainThread::post([answer = std::move(answer)] {
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Intern"),
                                    QStringLiteral("Allow Intern to read and update Calendar?"),
                                    QMessageBox::Yes | QMessageBox::No);
        box->setInformativeText(QStringLiteral("Changes always wait for your YES."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box,
                         [answer](int result) { answer(result == QMessageBox::Yes); });
        box->open();
    });
}

} // namespace

std::shared_ptr<CustomerInternModel> makeStandardCustomerInternModel(SettingsStore& defaults, Scheduler& scheduler,
                                                                     const Clock& clock) {
    auto consent = std::make_shared<InternCalendarConsent>(defaults, &askForCalendars);
    CustomerInternModel::Environment environment;
    environment.defaults = &defaults;
    environment.makeCalendar = [consent] {
        const TimeZone zone = TimeZone::current();
        return std::make_shared<CalendarService>(std::make_shared<EvolutionInternStore>(consent, zone), zone);
    };
    environment.voice = std::make_shared<CustomerInternVoice>(
        CustomerInternVoice::Backends{std::make_shared<DesktopVoicePermissions>(), std::make_shared<NoMicrophone>(),
                                      nullptr, nullptr},
        scheduler, MainThread::poster());
    const auto home = Paths::home();
    const std::string homeFolder = home ? home->string() : std::string("/");
    const InternEnvironment variables = processEnvironment();
    auto executor = std::make_shared<InternLocalProcessExecutor>();
    environment.locate = [homeFolder, variables, executor](InternBrainKind kind, std::stop_token stop) {
        return BrainLocator(homeFolder, variables, executor).locate(kind, stop);
    };
    environment.makeBrain = [homeFolder, variables, executor](const InternBrainLocation& location) {
        return std::make_shared<InternBrainRunner>(location, executor, variables, homeFolder);
    };
    environment.clock = &clock;
    environment.toMain = MainThread::poster();
    return std::make_shared<CustomerInternModel>(std::move(environment));
}

} // namespace quillabode
