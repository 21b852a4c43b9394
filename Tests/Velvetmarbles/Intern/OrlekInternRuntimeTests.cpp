// The intern's facade offscreen: made lazily, Escape held only while his box is open and he has the
// keyboard, his settings and menu actions, and a conversation through to an applied change.
#include "Intern/OrlekInternRuntime.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Intern/InternSettingsForm.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"

#include "FakeHotKeys.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "OrlekSignInTool.hpp"
#include "OrlekTestConfig.hpp"
#include "TestSupport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// A voice that starts each line at once and normally ends it at once too, so a conversation runs
// on without sound. With holdLines on, a line with text stays unfinished until the test calls
// speaking.
class QuietVoice final : public OrlekVoice {
public:
    void say(const std::string& text, Started onStart, Ended onEnd) override {
        said.push_back(text);
        onStart();
        // A held line goes on until the test ends it; a stopped one reports no end, as the speaker does.
        if (holdLines && !text.empty())
            speaking = std::move(onEnd);
        else
            onEnd(std::nullopt);
    }
    void blip(orlek::Blip blip) override { blips.push_back(blip); }
    void stop() override {
        // The end callback is dropped without being called. A test can therefore read speaking as
        // a yes or no: is a line still held?
        speaking = nullptr;
        ++stops;
    }
    std::vector<orlek::Blip> blips;
    std::vector<std::string> said;
    bool holdLines = false;
    Ended speaking;
    int stops = 0;
};

/// A microphone whose loudness the test sets.
class FakeCapture final : public orlek::AudioCapture {
public:
    // Time comes from the manual clock, so the lengths of speech and silence are the ones the test
    // advances through. The path given to start is ignored and no sound is recorded.
    explicit FakeCapture(const ManualScheduler& scheduler) : clock(scheduler) {}
    bool isAvailable() override { return available; }
    bool start(const std::filesystem::path&) override {
        startedAt = clock.uptime();
        recording = true;
        ++starts;
        return true;
    }
    double averagePower() override { return power; }
    double currentTime() override { return clock.uptime() - startedAt; }
    void stop() override { recording = false; }

    // Only a reference, so the scheduler must outlive the capture; Rig sees to that by declaring
    // the scheduler first.
    const ManualScheduler& clock;
    bool available = true;
    bool recording = false;
    int starts = 0;
    double power = -60;
    double startedAt = 0;
};

// The whole facade on fakes. The runtime is declared after the fakes and so is destroyed before
// them. Its callbacks and services capture this, so a Rig must stay where it was built.
struct Rig : OrlekTestConfig {
    ManualScheduler scheduler{Date{789276600}};
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion reduceMotion;
    FakeHotKeys hotKeys;
    QuietVoice voice;
    FakeCapture capture{scheduler};
    TemporaryFolder recordings;
    /// The recordings sent for transcription, each waiting for the test's answer.
    std::vector<std::filesystem::path> transcribing;
    // The answer callback of the latest transcription only; a new recording replaces it.
    OrlekInternRuntime::Transcribed transcribed;
    /// Answers held back by the test (holdAnswers) until it calls them.
    bool holdAnswers = false;
    std::vector<std::function<void(std::optional<std::string>)>> heldAnswers;
    // The slow services answer at once: an agenda with one invitation, and every change made.
    std::vector<std::string> applied;
    std::vector<std::string> asked;
    // The fixed reply to every question: say is for the voice, show for the box, and the action
    // declines e1, the id of the one event in the agenda below.
    std::string answer = R"({"say":"Decline standup?","show":"1. Decline Standup\nOK?",)"
                         R"("actions":[{"op":"declined","id":"e1"}]})";
    std::unique_ptr<OrlekInternRuntime> runtime;
    int changes = 0;
    int userCloses = 0;

    explicit Rig(bool mutedForTesting = false) {
        // His folder, where his log goes.
        std::filesystem::create_directories(config.logURL().parent_path());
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
        // Every change succeeds and is noted as account, operation and id, for instance "work
        // declined e1".
        services.apply = [this](const orlek::Action& action, const std::string& account, auto done) {
            applied.push_back(account + " " + action.op + " " + action.id);
            done(true);
        };
        services.startBrain = [] {};
        services.stopBrain = [] {};
        services.ask = [this](const std::string& message, auto done) {
            asked.push_back(message);
            // Held answers let a test place time between the question and the reply; otherwise the
            // reply arrives inside the ask itself.
            if (holdAnswers)
                heldAnswers.push_back(std::move(done));
            else
                done(answer);
        };
        services.mail = [](const std::string&, const std::string&, auto done) { done(std::nullopt); };
        services.resetMail = [] {};
        OrlekInternRuntime::Environment made{
            config,         scheduler, scheduler,
            screens,        pointer,   reduceMotion,
            hotKeys,        nullptr,   std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources",
            mutedForTesting};
        // The fakes replace what he would make for himself, so no sound device, microphone,
        // calendar or network is needed.
        made.voice = &voice;
        made.services = services;
        made.capture = &capture;
        made.recordingFolder = [this] { return std::optional(recordings.path()); };
        made.transcribe = [this](const std::filesystem::path& file, OrlekInternRuntime::Transcribed done) {
            transcribing.push_back(file);
            transcribed = std::move(done);
            // No call object is returned, so there is nothing for him to cancel; a test can still
            // deliver an answer after the chat has closed.
            return std::unique_ptr<orlek::VoiceCall>();
        };
        runtime = std::make_unique<OrlekInternRuntime>(std::move(made));
        // Set after the runtime is built, so changes counts only what happens from here on.
        runtime->onChange = [this] { ++changes; };
        runtime->onUserClose = [this] { ++userCloses; };
    }

    /// Types a line into the box as the user would.
    void type(const std::string& line) { runtime->controller()->onSubmit(line); }
    /// Lets every typewriter tick and delayed step run.
    void settle() { scheduler.advance(5); }
    // The first page, whichever page is on show, or an empty string while the box has none.
    std::string shown() { return runtime->controller()->dialog().state().pages.empty() ? "" : page(0); }
    std::string page(int index) { return runtime->controller()->dialog().state().pages.at(index); }
    const orlek::DialogState& box() { return runtime->controller()->dialog().state(); }
    /// The user says something, then falls silent long enough for the recorder to end.
    void speak() {
        // The sound has to come first, since the recorder ends on a silence that follows speech.
        // After 0.5 s of it, 1.3 s at -60 is long enough to end the recording.
        capture.power = -20;
        scheduler.advance(0.5);
        capture.power = -60;
        scheduler.advance(1.3);
    }
    /// The transcription of the last recording ends.
    void transcript(std::variant<std::string, orlek::VoiceError> result) {
        // Moved out before it is called, because the answer may begin another recording whose
        // transcription sets transcribed again. Each recording can be answered once.
        auto done = std::move(transcribed);
        ASSERT_TRUE(done);
        done(std::move(result));
    }
    std::string log() { return std::filesystem::exists(config.logURL()) ? readText(config.logURL()) : std::string(); }
    bool recordingsLeft() { return !std::filesystem::is_empty(recordings.path()); }
    /// Summoned to talk with a voice key: greeted, then listening.
    void summonToTalk() {
        // The key must be there before he is summoned, and openControls(false) is the summons to
        // talk; with true he waits for typing. The two seconds carry him past the greeting.
        environment["ELEVENLABS_API_KEY"] = "k";
        runtime->activate();
        runtime->openControls(false);
        scheduler.advance(2);
    }
};

} // namespace

TEST(OrlekInternRuntime, AFreshFacadeMakesNothingUntilItIsNeeded) {
    Rig rig;
    EXPECT_FALSE(rig.runtime->controlsAreVisible());
    EXPECT_FALSE(rig.runtime->isDragging());
    EXPECT_EQ(rig.runtime->renderingScale(), 2.0);
    EXPECT_TRUE(rig.runtime->attachmentWindows().empty());
    EXPECT_FALSE(rig.runtime->artworkFrame().has_value());
    EXPECT_FALSE(rig.runtime->bubbleArtworkFrame().has_value());
    EXPECT_FALSE(rig.runtime->faceY().has_value());
    // Neither of these two calls makes a controller. Asking for the desktop window does, which is
    // checked right after.
    rig.runtime->openControls(false);
    rig.runtime->refreshDesktopAttachments();
    EXPECT_FALSE(rig.runtime->hasController());
    ASSERT_NE(rig.runtime->desktopWindow(), nullptr);
    EXPECT_TRUE(rig.runtime->hasController());
}

// Escape is registered as a system-wide key, so holding it any longer than needed would take it
// from other programs.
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

TEST(OrlekInternRuntime, WhileAMenuIsOpenEscapeIsTheMenus) {
    Rig rig;
    rig.runtime->activate();
    rig.runtime->openControls(true);
    ASSERT_TRUE(rig.runtime->holdsEscape());

    // His menu, with a submenu: Escape is theirs while either is open, and his box stays.
    QMenu menu;
    QMenu* brain = menu.addMenu(QStringLiteral("Brain"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_TRUE(rig.runtime->menuTracking());
    EXPECT_FALSE(rig.runtime->holdsEscape());
    EXPECT_FALSE(rig.hotKeys.press(OrlekInternRuntime::escapeKeyCode, 0));
    brain->popup(QPoint(60, 10));
    ASSERT_TRUE(brain->isVisible());
    brain->hide();
    // The submenu's closing is dealt with in a posted step. Running that step while the parent
    // menu is still up shows that one closed menu is not enough to give Escape back.
    rig.scheduler.runPosted();
    EXPECT_FALSE(rig.runtime->holdsEscape());
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    // Sent to the popup as an ordinary key, the way a menu gets it when nobody else holds Escape.
    // It closes the menu and leaves his box alone.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(rig.runtime->controlsAreVisible());
    EXPECT_EQ(rig.userCloses, 0);

    // The next turn after the last menu closed he takes Escape again, and the next Escape closes his box.
    EXPECT_FALSE(rig.runtime->holdsEscape());
    rig.scheduler.runPosted();
    EXPECT_TRUE(rig.runtime->holdsEscape());
    EXPECT_TRUE(rig.hotKeys.press(OrlekInternRuntime::escapeKeyCode, 0));
    EXPECT_FALSE(rig.runtime->controlsAreVisible());
    EXPECT_EQ(rig.userCloses, 1);

    // A menu already open when he comes to want Escape keeps it too.
    rig.runtime->setKeyboardFocus(false);
    rig.runtime->openControls(true);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    rig.runtime->setKeyboardFocus(true);
    EXPECT_FALSE(rig.runtime->holdsEscape());
    menu.hide();
    rig.scheduler.runPosted();
    EXPECT_TRUE(rig.runtime->holdsEscape());
}

TEST(OrlekInternRuntime, SettingsTakeOnlyKnownNames) {
    Rig rig;
    // Three names outside the known ones. Each is dropped whole: nothing is stored and no change
    // is reported.
    rig.runtime->setModel("gpt");
    rig.runtime->setEffort("extreme");
    rig.runtime->setAccount("school");
    EXPECT_EQ(rig.changes, 0);
    EXPECT_FALSE(rig.suite.value("model").has_value());

    rig.runtime->setEffort("xhigh");
    EXPECT_EQ(rig.runtime->effort(), "xhigh");
    // The part after the colon is the model to pick, so one menu action serves every model.
    rig.runtime->perform("pickModel:opus");
    EXPECT_EQ(rig.runtime->model(), "opus");
    rig.runtime->perform("usePersonal");
    EXPECT_EQ(rig.runtime->account(), "personal");
    // One change each for the effort, the model and the account.
    EXPECT_EQ(rig.changes, 3);

    rig.environment["BRAIN_MODEL"] = "haiku";
    // Back to normal removes the choice instead of storing another. The model then follows
    // BRAIN_MODEL while that is set, and is sonnet once the environment is cleared.
    rig.runtime->perform("normalBrain");
    EXPECT_EQ(rig.runtime->model(), "haiku");
    EXPECT_EQ(rig.runtime->effort(), "low");
    rig.environment.clear();
    EXPECT_EQ(rig.runtime->model(), "sonnet");

    rig.runtime->perform("toggleMute");
    EXPECT_TRUE(rig.runtime->muted());
    rig.runtime->perform("toggleMute");
    EXPECT_FALSE(rig.runtime->muted());

    // Built muted for testing, he stays silent: neither the setter nor the menu action can turn
    // his voice on.
    Rig quiet(true);
    quiet.runtime->setMuted(false);
    EXPECT_TRUE(quiet.runtime->muted());
    quiet.runtime->perform("toggleMute");
    EXPECT_TRUE(quiet.runtime->muted());
}

TEST(OrlekInternRuntime, MutingHimMidLineTypesOutTheRestAndTheConversationGoesOn) {
    Rig rig;
    rig.voice.holdLines = true;
    rig.runtime->activate();
    rig.runtime->openControls(true);
    rig.settle();
    // The greeting is typed out, and the box waits for his voice to end.
    ASSERT_TRUE(rig.voice.speaking);
    EXPECT_TRUE(rig.runtime->controller()->speaking());
    EXPECT_FALSE(rig.box().showInput);

    rig.runtime->setMuted(true);
    // The stopped voice reports no end, so the conversation would wait for ever if muting did not
    // itself count the line as finished.
    EXPECT_FALSE(rig.voice.speaking);
    EXPECT_FALSE(rig.runtime->controller()->speaking());
    rig.settle();
    EXPECT_TRUE(rig.box().showInput);
    EXPECT_TRUE(rig.box().pageComplete());
    EXPECT_EQ(rig.box().mode, DialogView::Mode::text);

    // Muted mid-page: the rest is typed out, then the typing row comes.
    Rig early;
    early.voice.holdLines = true;
    early.runtime->activate();
    early.runtime->openControls(true);
    // At 45 characters a second, 0.05 s shows about two of them, so the mute falls in the middle
    // of the greeting.
    early.scheduler.advance(0.05);
    ASSERT_FALSE(early.box().pageComplete());
    early.runtime->setMuted(true);
    early.settle();
    EXPECT_TRUE(early.box().pageComplete());
    EXPECT_TRUE(early.box().showInput);
}

TEST(OrlekInternRuntime, BubblesPointAtHisFaceNotHisChest) {
    Rig rig;
    rig.runtime->activate();
    const auto face = rig.runtime->faceY();
    ASSERT_TRUE(face);
    // The art fitted in his window without its 16-point border, and 0.78 of the way up it.
    const Rect window = rig.runtime->controller()->sprite().frame();
    const Rect art = ArtPixelGrid::intern().rect(Rect(0, 0, window.width(), window.height()).insetBy(16, 16),
                                                 rig.runtime->renderingScale(), false);
    // Heights are measured up from the window's bottom edge. Art that starts at 16 and is 268 high
    // would put the face at 16 + 0.78 × 268 = 225.04.
    EXPECT_NEAR(*face, art.minY() + 0.78 * art.height(), 1e-9);
    const Rect frame = *rig.runtime->bubbleArtworkFrame();
    EXPECT_GT(*face, frame.midY()) << "above the middle of his poses";
    EXPECT_LT(*face, frame.maxY());
}

TEST(OrlekInternRuntime, HeStandsOnHisStandingPoseAndBubblesPointAtAllHisPoses) {
    Rig rig;
    rig.runtime->activate();
    auto& view = rig.runtime->controller()->spriteView();
    const auto standing = rig.runtime->artworkFrame();
    const auto all = rig.runtime->bubbleArtworkFrame();
    ASSERT_TRUE(standing && all);
    EXPECT_EQ(*standing, view.groundRect());
    EXPECT_EQ(*all, view.attachmentRect());
    // His standing figure is 42 art pixels wide; his poses together reach further.
    const double artPixel = view.alignedArtRect().width() / ArtPixelGrid::intern().canvas.width;
    EXPECT_NEAR(standing->width() / artPixel, 42, 0.5);
    EXPECT_GT(all->width(), standing->width() + artPixel);
    // The union is no larger than the frame of all poses, so the standing figure lies wholly
    // inside it.
    EXPECT_EQ(all->unionWith(*standing), *all);
}

TEST(OrlekInternRuntime, APlaceGivenByTheShellIsKept) {
    Rig rig;
    rig.runtime->activate();
    const Size size = rig.runtime->controller()->sprite().frame().size;
    // Only the place is given: the window keeps its size, and both coordinates are stored exactly
    // as they came.
    rig.runtime->moveDesktop(Point{300, 200});
    EXPECT_EQ(rig.runtime->controller()->sprite().frame(), Rect(Point{300, 200}, size));
    EXPECT_EQ(rig.suite.number("x"), 300.0);
    EXPECT_EQ(rig.suite.number("y"), 200.0);
}

TEST(OrlekInternRuntime, HisMenuItemsComeBackToHim) {
    Rig rig;
    const auto items = rig.runtime->contextMenuItems();
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        // Entries without an action have nothing to deliver. The others must be marked as his own,
        // or choosing them would not come back to him.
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
    // The user's words come last, on a line of their own, after whatever else the message carries.
    EXPECT_TRUE(rig.asked.front().ends_with("\nUser: decline the standup"));
    rig.settle();
    EXPECT_EQ(rig.runtime->controller()->dialog().state().mode, DialogView::Mode::choice);
    // Not the text of the reply, which said "1. Decline Standup": the question is put together
    // from the action and the event it names, so the user confirms what will really be done.
    EXPECT_EQ(rig.shown(), "Decline 10:00 Standup\nOK?");
    EXPECT_TRUE(rig.applied.empty()) << "nothing changes before the yes";

    // The yes button. The change is sent only from here, and for the account in use.
    rig.runtime->controller()->dialog().onChoice(true);
    rig.settle();
    EXPECT_EQ(rig.applied, std::vector<std::string>{"work declined e1"});
    EXPECT_EQ(rig.shown(), "Done. Declined Standup.\nAnything else?");
    EXPECT_FALSE(rig.runtime->conversation()->busy());
}

TEST(OrlekInternRuntime, ASpokenRequestIsHeardConfirmedByVoiceAndApplied) {
    Rig rig;
    rig.summonToTalk();
    EXPECT_EQ(rig.box().mode, DialogView::Mode::listening);
    EXPECT_EQ(rig.runtime->controller()->spriteView().pose(), orlek::Pose::listen);
    ASSERT_TRUE(rig.capture.recording);
    // The sound begins here and speak() carries it on, so he hears 0.7 s of speech before the
    // silence that ends the recording.
    rig.capture.power = -20;
    rig.scheduler.advance(0.2);
    EXPECT_GT(rig.box().level, 0.0) << "the meter follows the microphone";

    rig.speak();
    ASSERT_EQ(rig.transcribing.size(), 1u);
    EXPECT_EQ(rig.box().mode, DialogView::Mode::thinking);
    rig.transcript(std::string("decline the standup"));
    EXPECT_FALSE(std::filesystem::exists(rig.transcribing.front())) << "a used recording is removed";
    EXPECT_NE(rig.log().find("heard: decline the standup"), std::string::npos);
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked.front().ends_with("User: decline the standup"));

    // The question is spoken, then he listens for the answer in the choice box.
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.box().mode, DialogView::Mode::choice);
    ASSERT_TRUE(rig.capture.recording);
    // The same recorder takes the yes: choosing by voice goes through a second transcription, and
    // the log marks it as an answer to a choice.
    rig.speak();
    ASSERT_EQ(rig.transcribing.size(), 2u);
    rig.transcript(std::string("yes"));
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.applied, std::vector<std::string>{"work declined e1"});
    EXPECT_NE(rig.log().find("heard (choice): yes"), std::string::npos);
    EXPECT_TRUE(rig.capture.recording) << "a spoken turn goes on listening";
}

TEST(OrlekInternRuntime, AFailedTranscriptionSaysWhyAndOffersTheTypingRow) {
    using Kind = orlek::VoiceError::Kind;
    // One way to fail, what the box then shows, what the voice is given to say and whether the log
    // gets a line. An empty spoken text means that the line is shown in silence.
    struct Case {
        Kind kind;
        std::string shown;
        std::string spoken;
        bool logged;
    };
    const std::vector<Case> cases{
        {Kind::badKey, "My headset's broken. (ElevenLabs\nkey rejected - check .env.)\nType instead?", "", false},
        {Kind::noSpeech, "Didn't catch that.", "Sorry, didn't catch that.", false},
        {Kind::network, "Couldn't hear you properly,\nnetwork's being weird. Type it?", "", true},
        {Kind::transport, "Couldn't hear you properly,\nnetwork's being weird. Type it?", "", true},
        {Kind::noKey, "Couldn't hear you properly,\nnetwork's being weird. Type it?", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Rig rig;
        rig.summonToTalk();
        rig.speak();
        rig.transcript(orlek::VoiceError{c.kind, "STT 500"});
        // Checked before the clock moves, so the voice is called as soon as the failure arrives.
        // The box needs the time after that to type the line out.
        ASSERT_EQ(rig.voice.said.back(), c.spoken);
        EXPECT_EQ(rig.log().find("stt error") != std::string::npos, c.logged);
        rig.scheduler.advance(4);
        EXPECT_EQ(rig.shown(), c.shown);
        EXPECT_TRUE(rig.box().showInput);
        // The chat falls back to typing, so he does not start listening again into the same
        // failure.
        EXPECT_FALSE(rig.runtime->conversation()->voiceTurn());
        EXPECT_FALSE(rig.capture.recording);
        EXPECT_FALSE(rig.recordingsLeft());
    }
}

TEST(OrlekInternRuntime, ATranscriptionAfterTheChatEndedIsOnlyLogged) {
    Rig rig;
    rig.summonToTalk();
    rig.speak();
    // Closed while the transcription is still under way, so its answer comes to a chat that is
    // over.
    rig.runtime->closeFromUser();
    rig.transcript(orlek::VoiceError{orlek::VoiceError::Kind::network, "STT 502"});
    EXPECT_NE(rig.log().find("stt error network(\"STT 502\")"), std::string::npos);
    EXPECT_FALSE(rig.runtime->controlsAreVisible());

    Rig other;
    other.summonToTalk();
    other.speak();
    other.runtime->closeFromUser();
    other.transcript(std::string("decline the standup"));
    // A late text is dropped: it is neither asked nor logged as heard, whereas the late error
    // above still leaves its line in the log.
    EXPECT_TRUE(other.asked.empty());
    EXPECT_EQ(other.log().find("heard:"), std::string::npos);
}

TEST(OrlekInternRuntime, ListeningThatEndsWithNothingLeadsToTheTypingRow) {
    struct Case {
        std::string name;
        // What ends the listening: a press of the type button, or 8 s in which the microphone
        // stays at -60.
        std::function<void(Rig&)> act;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"type button", [](Rig& rig) { rig.runtime->controller()->dialog().onType(); }, "Go ahead, type it."},
        {"nobody speaks", [](Rig& rig) { rig.scheduler.advance(8); }, "Didn't catch anything."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.summonToTalk();
        ASSERT_TRUE(rig.capture.recording);
        // Counted after the greeting, so that one more spoken line would show.
        const auto said = rig.voice.said.size();
        c.act(rig);
        EXPECT_FALSE(rig.capture.recording);
        EXPECT_EQ(rig.shown(), c.shown);
        EXPECT_TRUE(rig.box().pageComplete()) << "shown whole at once";
        EXPECT_TRUE(rig.box().showInput);
        EXPECT_EQ(rig.voice.said.size(), said) << "nothing is spoken";
        EXPECT_FALSE(rig.runtime->conversation()->voiceTurn());
        EXPECT_TRUE(rig.transcribing.empty());
        EXPECT_FALSE(rig.recordingsLeft());
    }
}

TEST(OrlekInternRuntime, TheMicButtonEndsARecordingEarlyOrStartsOne) {
    Rig rig;
    rig.environment["ELEVENLABS_API_KEY"] = "k";
    rig.runtime->activate();
    rig.runtime->openControls(true);
    rig.settle();
    ASSERT_TRUE(rig.box().showInput) << "a typed summon types";
    EXPECT_FALSE(rig.capture.recording);

    rig.runtime->controller()->dialog().onMic();
    EXPECT_TRUE(rig.runtime->conversation()->voiceTurn());
    ASSERT_TRUE(rig.capture.recording);
    rig.capture.power = -20;
    rig.scheduler.advance(0.6);
    // Pressed with the sound still loud, so it is the button and not a silence that ends the
    // recording. It counts as finished speech and goes to be transcribed.
    rig.runtime->controller()->dialog().onMic();
    EXPECT_FALSE(rig.capture.recording);
    EXPECT_EQ(rig.transcribing.size(), 1u) << "what was said goes on to be heard";
}

TEST(OrlekInternRuntime, WithoutAMicrophoneHeSaysSoAndTheTypingRowFollows) {
    Rig rig;
    // Set before the summons, because he looks for a microphone before he tries to record; starts
    // stays at zero.
    rig.capture.available = false;
    rig.summonToTalk();
    EXPECT_EQ(rig.capture.starts, 0);
    // The spoken line is shorter than the one in the box, which also says where to look.
    EXPECT_EQ(rig.voice.said.back(), "Can't hear you, no mic found. Just type it.");
    rig.settle();
    EXPECT_EQ(rig.shown(), "Can't hear you, no mic found.\nCheck the sound input\nsettings. Type for now.");
    EXPECT_TRUE(rig.box().showInput);
    EXPECT_FALSE(rig.runtime->conversation()->voiceTurn());
}

TEST(OrlekInternRuntime, AChoiceAnsweredByButtonThrowsTheSpokenAnswerAway) {
    Rig rig;
    rig.summonToTalk();
    rig.speak();
    rig.transcript(std::string("decline the standup"));
    rig.scheduler.advance(3);
    ASSERT_EQ(rig.box().mode, DialogView::Mode::choice);
    ASSERT_TRUE(rig.capture.recording);
    rig.capture.power = -20;
    rig.scheduler.advance(0.6);
    rig.runtime->controller()->dialog().onChoice(false);
    // The one entry is the first request. There was speech in the second recording, yet the button
    // has already answered, so it is dropped.
    EXPECT_EQ(rig.transcribing.size(), 1u) << "the recording is not transcribed";
    rig.scheduler.advance(3);
    EXPECT_TRUE(rig.applied.empty());
    EXPECT_EQ(rig.shown(), "Cool, leaving it.");
}

TEST(OrlekInternRuntime, HeFillsALongThinkWithOneOfHisFillers) {
    const std::vector<std::string> fillers{"Uhh, one sec.", "Lemme check.", "Hmm. Checking.", "Yeah, looking.",
                                           "Okay, one sec."};
    Rig rig;
    rig.runtime->activate();
    rig.runtime->openControls(true);
    rig.settle();
    rig.holdAnswers = true;
    rig.type("what is on today");
    const auto said = rig.voice.said.size();
    // A filler is due 0.6 s after the question: there is none at 0.5 s, and one at 0.7 s after the
    // next step.
    rig.scheduler.advance(0.5);
    EXPECT_EQ(rig.voice.said.size(), said);
    rig.scheduler.advance(0.2);
    ASSERT_EQ(rig.voice.said.size(), said + 1);
    EXPECT_NE(std::find(fillers.begin(), fillers.end(), rig.voice.said.back()), fillers.end());
    EXPECT_EQ(rig.box().mode, DialogView::Mode::thinking) << "a filler is spoken, never shown";

    // An answer within 0.6 s leaves no filler.
    rig.heldAnswers.back()(std::string(R"({"say":"Nothing.","show":"Nothing today."})"));
    rig.settle();
    rig.type("and tomorrow");
    // Answered with no time passed, so the filler that was waiting must be called off.
    rig.heldAnswers.back()(std::string(R"({"say":"Free.","show":"Free all day."})"));
    // Counted after the reply, so the loop looks only at lines spoken while the clock runs past
    // the 0.6 s.
    const auto after = rig.voice.said.size();
    rig.scheduler.advance(1);
    for (auto i = after; i < rig.voice.said.size(); ++i)
        EXPECT_EQ(std::find(fillers.begin(), fillers.end(), rig.voice.said[i]), fillers.end());
}

TEST(OrlekInternRuntime, ASignInInProgressHoldsTheAccountAndEndsAtShutdown) {
    PosterInstalled poster;
    Rig rig;
    rig.environment["INTERN_NODE"] = "/usr/bin/node";
    installSignInTool(rig.home.path(), "hang");
    rig.runtime->connectEmail();
    ASSERT_TRUE(rig.runtime->isConnectingEmail());
    EXPECT_EQ(rig.runtime->connectionMessage(), "Continue in your browser");
    rig.runtime->connectEmail();
    EXPECT_EQ(rig.changes, 1) << "a second click starts nothing";
    // The running tool was started for the work account, so a switch is refused until it ends;
    // otherwise the result would belong to an account no longer selected.
    rig.runtime->setAccount("personal");
    EXPECT_EQ(rig.runtime->account(), "work");

    const int changes = rig.changes;
    // Shutdown ends the waiting tool at once and without a report, so the last message stays.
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
    // The names are all there to pick from, but with nobody to ask no entry is selected.
    EXPECT_EQ(form.modelPicker()->currentIndex(), -1) << "no model chosen";
    EXPECT_EQ(form.effortPicker()->itemText(3), "Extra high");
    EXPECT_EQ(form.effortPicker()->itemText(4), "Max");
    // Settings pass through the runtime, and this model has none, so the call leaves the value
    // empty.
    model->setModel("opus");
    EXPECT_EQ(model->model, "");
}

TEST(InternSettingsPage, SaysWhatToInstallWhileHisProgramIsMissing) {
    Rig rig;
    auto model = std::make_shared<InternSettingsModel>();
    // A plain pointer: the rig has to outlive the use of the model.
    model->runtime = rig.runtime.get();
    model->refresh();
    InternSettingsForm missing(model);
    ASSERT_NE(missing.brainNote(), nullptr);
    EXPECT_EQ(missing.brainNote()->text().toStdString(),
              "Claude Code isn't installed: he thinks with its claude command at ~/.local/bin/claude. Install Claude "
              "Code, or set INTERN_CLAUDE in ~/code/intern-orlek/.env to where it is.");
    EXPECT_TRUE(missing.brainNote()->wordWrap());

    // Installed: nothing to say.
    rig.environment["INTERN_CLAUDE"] = "/bin/true";
    model->refresh();
    // A second form is built after the refresh, so it starts from the new state.
    InternSettingsForm installed(model);
    EXPECT_EQ(installed.brainNote(), nullptr);
}

TEST(InternSettingsPage, ControlsGoThroughHimAndShowWhatHeHolds) {
    PosterInstalled poster;
    Rig rig;
    rig.environment["INTERN_NODE"] = "/usr/bin/node";
    auto model = std::make_shared<InternSettingsModel>();
    model->runtime = rig.runtime.get();
    // The observer holds its own share of the model, which keeps it alive as long as the runtime
    // can call it. An observer hears only of changes, so the first values need the refresh below.
    rig.runtime->addObserver([model] { model->refresh(); });
    model->refresh();
    InternSettingsForm form(model);
    EXPECT_EQ(form.modelPicker()->currentText(), "Sonnet");
    EXPECT_EQ(form.effortPicker()->currentText(), "Low");
    EXPECT_TRUE(form.voiceToggle()->control()->isChecked());

    form.voiceToggle()->control()->click();
    // The toggle stands for the voice, so turning it off is what mutes him.
    EXPECT_TRUE(rig.runtime->muted());
    model->setEffort("xhigh");
    // The form catches up through the event loop, not inside the call, so the test lets events run
    // until the new text is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.effortPicker()->currentText() == "Extra high"; }, 30000));
    EXPECT_EQ(form.effortPicker()->currentText(), "Extra high");

    installSignInTool(rig.home.path(), "hang");
    form.emailButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.emailButton()->text() == "Connecting…"; }, 30000));
    EXPECT_EQ(form.emailButton()->text(), "Connecting…");
    EXPECT_FALSE(form.emailButton()->isEnabled());
    // The account picker is locked along with the button, matching the runtime, which refuses
    // another account during a sign-in.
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
    // Written into the second rig's own home folder and before the refresh, which is when the
    // model takes in what the runtime holds.
    writeText(fresh.home.path() / ".config/brindlemoor/token-work.json",
              R"({"scope":"https://www.googleapis.com/auth/gmail.readonly"})");
    other->refresh();
    InternSettingsForm ready(other);
    EXPECT_EQ(ready.emailButton()->text(), "Reconnect email");
    ASSERT_NE(ready.emailRow()->noteLabel(), nullptr);
    EXPECT_EQ(ready.emailRow()->noteLabel()->text(), "Email access ready");
}
