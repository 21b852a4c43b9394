// The intern's facade offscreen: made lazily, Escape held only while his box is open and he has the
// keyboard, his settings and menu actions, and a conversation through to an applied change.
#include "Intern/OrlekInternRuntime.hpp"

#include "Intern/InternSettingsForm.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"

#include "FakeHotKeys.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include "Foundation/MainThread.hpp"
#include "Platform/QtMainThread.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

class QuietVoice final : public OrlekVoice {
public:
    void say(const std::string&, Started onStart, Ended onEnd) override {
        onStart();
        onEnd(std::nullopt);
    }
    void blip(orlek::Blip blip) override { blips.push_back(blip); }
    void stop() override {}
    std::vector<orlek::Blip> blips;
};

struct Rig {
    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
    orlek::Config config{orlek::ConfigPaths::forHome(home.path()), suite, nullptr,
                         [this](const std::string& key) -> std::optional<std::string> {
                             const auto found = environment.find(key);
                             if (found == environment.end()) return std::nullopt;
                             return found->second;
                         }};
    ManualScheduler scheduler{Date{789276600}};
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion reduceMotion;
    FakeHotKeys hotKeys;
    QuietVoice voice;
    // The slow services answer at once: an agenda with one invitation, and every change made.
    std::vector<std::string> applied;
    std::vector<std::string> asked;
    std::string answer = R"({"say":"Decline standup?","show":"1. Decline Standup\nOK?",)"
                         R"("actions":[{"op":"declined","id":"e1"}]})";
    std::unique_ptr<OrlekInternRuntime> runtime;
    int changes = 0;
    int userCloses = 0;

    explicit Rig(bool mutedForTesting = false) {
        orlek::ConversationServices services;
        services.agenda = [](const std::string&, int, auto done) {
            orlek::CalEvent standup;
            standup.id = "e1";
            standup.title = "Standup";
            standup.day = "2026-01-06";
            standup.start = "10:00";
            standup.end = "10:15";
            standup.organizer = "ana@example.com";
            standup.my_status = "needsAction";
            done(std::vector<orlek::CalEvent>{standup});
        };
        services.people = [](const std::string&, auto done) { done(std::vector<orlek::Person>{}); };
        services.rooms = [](const std::string&, auto done) { done(std::vector<orlek::Room>{}); };
        services.free = [](const std::string&, const std::string&, const std::string&, const std::string&, auto done) {
            done(orlek::Availability{});
        };
        services.apply = [this](const orlek::Action& action, const std::string& account, auto done) {
            applied.push_back(account + " " + action.op + " " + action.id);
            done(true);
        };
        services.startBrain = [] {};
        services.stopBrain = [] {};
        services.ask = [this](const std::string& message, auto done) {
            asked.push_back(message);
            done(answer);
        };
        services.mail = [](const std::string&, const std::string&, auto done) { done(std::nullopt); };
        services.resetMail = [] {};
        OrlekInternRuntime::Environment made{
            config,         scheduler, scheduler,
            screens,        pointer,   reduceMotion,
            hotKeys,        nullptr,   std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources",
            mutedForTesting};
        made.voice = &voice;
        made.services = services;
        runtime = std::make_unique<OrlekInternRuntime>(std::move(made));
        runtime->onChange = [this] { ++changes; };
        runtime->onUserClose = [this] { ++userCloses; };
    }

    /// Types a line into the box as the user would.
    void type(const std::string& line) { runtime->controller()->onSubmit(line); }
    /// Lets every typewriter tick and delayed step run.
    void settle() { scheduler.advance(5); }
    std::string shown() { return runtime->controller()->dialog().state().pages.empty() ? "" : page(0); }
    std::string page(int index) { return runtime->controller()->dialog().state().pages.at(index); }
};

} // namespace

TEST(OrlekInternRuntime, AFreshFacadeMakesNothingUntilItIsNeeded) {
    Rig rig;
    EXPECT_FALSE(rig.runtime->controlsAreVisible());
    EXPECT_FALSE(rig.runtime->isDragging());
    EXPECT_EQ(rig.runtime->renderingScale(), 2.0);
    EXPECT_TRUE(rig.runtime->attachmentWindows().empty());
    EXPECT_FALSE(rig.runtime->bubbleArtworkFrame().has_value());
    rig.runtime->openControls(false);
    rig.runtime->refreshDesktopAttachments();
    EXPECT_FALSE(rig.runtime->hasController());
    ASSERT_NE(rig.runtime->desktopWindow(), nullptr);
    EXPECT_TRUE(rig.runtime->hasController());
}

TEST(OrlekInternRuntime, EscapeIsHeldOnlyWhileTheBoxIsOpenAndHeHasTheKeyboard) {
    Rig rig;
    rig.runtime->activate();
    EXPECT_FALSE(rig.runtime->holdsEscape());
    rig.runtime->openControls(true);
    ASSERT_TRUE(rig.runtime->controlsAreVisible());
    ASSERT_TRUE(rig.runtime->holdsEscape());
    EXPECT_EQ(rig.hotKeys.active.front().keyCode, OrlekInternRuntime::escapeKeyCode);
    EXPECT_EQ(rig.hotKeys.active.front().modifiers, 0u);

    rig.runtime->setKeyboardFocus(false);
    EXPECT_FALSE(rig.runtime->holdsEscape());
    rig.runtime->setKeyboardFocus(true);
    EXPECT_TRUE(rig.runtime->holdsEscape());
    const int registrations = rig.hotKeys.registerCalls;
    rig.runtime->setKeyboardFocus(true);
    EXPECT_EQ(rig.hotKeys.registerCalls, registrations) << "an unchanged focus does nothing";

    // Escape with a modifier is not his; plain Escape closes the conversation and lets go.
    EXPECT_FALSE(rig.hotKeys.press(OrlekInternRuntime::escapeKeyCode, 1u << 8));
    EXPECT_TRUE(rig.runtime->controlsAreVisible());
    EXPECT_TRUE(rig.hotKeys.press(OrlekInternRuntime::escapeKeyCode, 0));
    EXPECT_FALSE(rig.runtime->controlsAreVisible());
    EXPECT_FALSE(rig.runtime->conversation()->chatting());
    EXPECT_FALSE(rig.runtime->holdsEscape());
    EXPECT_EQ(rig.userCloses, 1);

    // With nothing open, the close step changes nothing.
    rig.runtime->closeFromUser();
    EXPECT_EQ(rig.userCloses, 1);
}

TEST(OrlekInternRuntime, SettingsTakeOnlyKnownNames) {
    Rig rig;
    rig.runtime->setModel("gpt");
    rig.runtime->setEffort("extreme");
    rig.runtime->setAccount("school");
    EXPECT_EQ(rig.changes, 0);
    EXPECT_FALSE(rig.suite.value("model").has_value());

    rig.runtime->setEffort("xhigh");
    EXPECT_EQ(rig.runtime->effort(), "xhigh");
    rig.runtime->perform("pickModel:opus");
    EXPECT_EQ(rig.runtime->model(), "opus");
    rig.runtime->perform("usePersonal");
    EXPECT_EQ(rig.runtime->account(), "personal");
    EXPECT_EQ(rig.changes, 3);

    rig.environment["BRAIN_MODEL"] = "haiku";
    rig.runtime->perform("normalBrain");
    EXPECT_EQ(rig.runtime->model(), "haiku");
    EXPECT_EQ(rig.runtime->effort(), "low");
    rig.environment.clear();
    EXPECT_EQ(rig.runtime->model(), "sonnet");

    rig.runtime->perform("toggleMute");
    EXPECT_TRUE(rig.runtime->muted());
    rig.runtime->perform("toggleMute");
    EXPECT_FALSE(rig.runtime->muted());

    Rig quiet(true);
    quiet.runtime->setMuted(false);
    EXPECT_TRUE(quiet.runtime->muted());
    quiet.runtime->perform("toggleMute");
    EXPECT_TRUE(quiet.runtime->muted());
}

TEST(OrlekInternRuntime, HisMenuItemsComeBackToHim) {
    Rig rig;
    const auto items = rig.runtime->contextMenuItems();
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        if (!item.action.empty()) {
            EXPECT_TRUE(item.ownTarget) << item.title;
        }
    }
}

TEST(OrlekInternRuntime, ATypedDeclineIsConfirmedThenApplied) {
    Rig rig;
    rig.runtime->activate();
    rig.runtime->openControls(true);
    rig.settle();
    EXPECT_EQ(rig.voice.blips.front(), orlek::Blip::open);
    ASSERT_TRUE(rig.runtime->controller()->dialog().state().showInput);

    rig.type("decline the standup");
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked.front().ends_with("\nUser: decline the standup"));
    rig.settle();
    EXPECT_EQ(rig.runtime->controller()->dialog().state().mode, DialogView::Mode::choice);
    EXPECT_EQ(rig.shown(), "Decline 10:00 Standup\nOK?");
    EXPECT_TRUE(rig.applied.empty()) << "nothing changes before the yes";

    rig.runtime->controller()->dialog().onChoice(true);
    rig.settle();
    EXPECT_EQ(rig.applied, std::vector<std::string>{"work declined e1"});
    EXPECT_EQ(rig.shown(), "Done. Declined Standup.\nAnything else?");
    EXPECT_FALSE(rig.runtime->conversation()->busy());
}

namespace {

/// A sign-in tool that records its command line and account, then exits as its mode file says.
void installSignInTool(const std::filesystem::path& home, const std::string& mode) {
    writeText(home / "code/brindlemoor/auth.js",
              "import fs from 'node:fs';\n"
              "const dir = new URL('.', import.meta.url).pathname;\n"
              "fs.writeFileSync(dir + 'argv.json', JSON.stringify({argv: process.argv.slice(2), "
              "account: process.env.GTASKS_ACCOUNT}));\n"
              "const mode = fs.readFileSync(dir + 'mode', 'utf8');\n"
              "if (mode === 'hang') setInterval(() => {}, 1000); else process.exit(Number(mode));\n");
    writeText(home / "code/brindlemoor/mode", mode);
}

struct PosterInstalled {
    PosterInstalled() { installQtMainThread(); }
    ~PosterInstalled() { MainThread::setPoster(nullptr); }
};

} // namespace

TEST(OrlekInternRuntime, TheEmailConnectionReportsHowTheSignInEnded) {
    PosterInstalled poster;
    Rig rig;
    rig.environment["INTERN_NODE"] = "/usr/bin/node";

    // Without the tool nothing can open.
    rig.runtime->connectEmail();
    EXPECT_EQ(rig.runtime->connectionMessage(), "Google connection couldn't open.");
    EXPECT_FALSE(rig.runtime->isConnectingEmail());
    EXPECT_EQ(rig.changes, 1);

    installSignInTool(rig.home.path(), "1");
    rig.runtime->connectEmail();
    EXPECT_EQ(rig.runtime->connectionMessage(), "Continue in your browser");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.runtime->isConnectingEmail() && rig.changes == 3; }, 30000));
    EXPECT_EQ(rig.runtime->connectionMessage(), "Connection wasn't completed. Try again.");
    const auto record = parseJson(readText(rig.home.path() / "code/brindlemoor/argv.json"));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["account"], "work");
    EXPECT_EQ((*record)["argv"], Json::array({"work", "--gmail-read"}));
    QTest::qWait(50);
    EXPECT_EQ(rig.changes, 3) << "one report per sign-in";

    installSignInTool(rig.home.path(), "0");
    rig.runtime->connectEmail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.changes == 5; }, 30000));
    EXPECT_EQ(rig.runtime->connectionMessage(), "");
}

TEST(OrlekInternRuntime, ASignInInProgressHoldsTheAccountAndEndsAfterFiveMinutesOrAtShutdown) {
    PosterInstalled poster;
    Rig rig;
    rig.environment["INTERN_NODE"] = "/usr/bin/node";
    installSignInTool(rig.home.path(), "hang");
    rig.runtime->connectEmail();
    ASSERT_TRUE(rig.runtime->isConnectingEmail());
    rig.runtime->connectEmail();
    EXPECT_EQ(rig.changes, 1) << "a second click starts nothing";
    rig.runtime->setAccount("personal");
    EXPECT_EQ(rig.runtime->account(), "work");

    rig.scheduler.advance(299);
    EXPECT_TRUE(rig.runtime->isConnectingEmail());
    rig.scheduler.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.runtime->isConnectingEmail() && rig.changes == 2; }, 30000));
    EXPECT_EQ(rig.runtime->connectionMessage(), "Connection wasn't completed. Try again.");

    rig.runtime->connectEmail();
    ASSERT_TRUE(rig.runtime->isConnectingEmail());
    const int changes = rig.changes;
    rig.runtime->shutdown();
    EXPECT_FALSE(rig.runtime->isConnectingEmail());
    QTest::qWait(100);
    EXPECT_EQ(rig.changes, changes) << "the ended tool's later report changes nothing";
    EXPECT_EQ(rig.runtime->connectionMessage(), "Continue in your browser");
}

TEST(InternSettingsPage, WithoutHimTheInitialValuesAndNoEmailButton) {
    auto model = std::make_shared<InternSettingsModel>();
    InternSettingsForm form(model);
    EXPECT_EQ(form.accountPicker()->currentText(), "Work");
    EXPECT_FALSE(form.emailButton()->isEnabled());
    EXPECT_EQ(form.emailButton()->text(), "Connect email");
    EXPECT_EQ(form.modelPicker()->count(), 3);
    EXPECT_EQ(form.modelPicker()->currentIndex(), -1) << "no model chosen";
    EXPECT_EQ(form.effortPicker()->itemText(3), "Extra high");
    EXPECT_EQ(form.effortPicker()->itemText(4), "Max");
    model->setModel("opus");
    EXPECT_EQ(model->model, "");
}

TEST(InternSettingsPage, ControlsGoThroughHimAndShowWhatHeHolds) {
    PosterInstalled poster;
    Rig rig;
    rig.environment["INTERN_NODE"] = "/usr/bin/node";
    auto model = std::make_shared<InternSettingsModel>();
    model->runtime = rig.runtime.get();
    rig.runtime->addObserver([model] { model->refresh(); });
    model->refresh();
    InternSettingsForm form(model);
    EXPECT_EQ(form.modelPicker()->currentText(), "Sonnet");
    EXPECT_EQ(form.effortPicker()->currentText(), "Low");
    EXPECT_TRUE(form.voiceToggle()->control()->isChecked());

    form.voiceToggle()->control()->click();
    EXPECT_TRUE(rig.runtime->muted());
    model->setEffort("xhigh");
    QTest::qWait(10);
    EXPECT_EQ(form.effortPicker()->currentText(), "Extra high");

    installSignInTool(rig.home.path(), "hang");
    form.emailButton()->click();
    QTest::qWait(10);
    EXPECT_EQ(form.emailButton()->text(), "Connecting…");
    EXPECT_FALSE(form.emailButton()->isEnabled());
    EXPECT_FALSE(form.accountPicker()->isEnabled());
    ASSERT_NE(form.emailRow()->noteLabel(), nullptr);
    EXPECT_EQ(form.emailRow()->noteLabel()->text(), "Continue in your browser");
    rig.runtime->shutdown();

    // A mail scope already granted: ready, and the button offers to reconnect.
    writeText(rig.home.path() / ".config/brindlemoor/token-work.json",
              R"({"scope":"https://www.googleapis.com/auth/gmail.readonly"})");
    Rig fresh;
    auto other = std::make_shared<InternSettingsModel>();
    other->runtime = fresh.runtime.get();
    writeText(fresh.home.path() / ".config/brindlemoor/token-work.json",
              R"({"scope":"https://www.googleapis.com/auth/gmail.readonly"})");
    other->refresh();
    InternSettingsForm ready(other);
    EXPECT_EQ(ready.emailButton()->text(), "Reconnect email");
    ASSERT_NE(ready.emailRow()->noteLabel(), nullptr);
    EXPECT_EQ(ready.emailRow()->noteLabel()->text(), "Email access ready");
}
