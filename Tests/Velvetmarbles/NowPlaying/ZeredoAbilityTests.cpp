/*
 * Runs the dancing character against fakes for time, screens, windows and the helper process, and
 * checks its poses, its song cue, its panel and the commands it sends. A test shows the character,
 * which starts a helper, then writes lines of JSON as that helper and looks at what the dancer
 * reports. Time and queued work move only when a test asks: the scheduler drives poses and
 * timeouts, while the service's queue must be run before written text or a sent command has any
 * effect. Commands are checked through the arguments of the processes the fake launcher records.
 */
#include "Characters/BubblePlacement.hpp"
#include "Characters/DialogueButton.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/SettingsStore.hpp"
#include "NowPlaying/ZeredoAbility.hpp"
#include "NowPlaying/ZeredoPanel.hpp"
#include "Platform/WindowActivation.hpp"

#include "FakeHelperLauncher.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualDelayedQueue.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace quillabode;
using namespace quillabode::testing;
using Behaviour = CharacterManifest::Behaviour;

namespace {

// The three reports differ in one field each from this one: paused only in playing, other only in
// title. The cue test relies on that to tell a resumed song from a new one. Each ends in a
// newline, as a complete line from the helper.
const std::string song = R"({"title":"Song","artist":"Band","bundleIdentifier":"mpv","playing":true})"
                         "\n";
const std::string paused = R"({"title":"Song","artist":"Band","bundleIdentifier":"mpv","playing":false})"
                           "\n";
const std::string other = R"({"title":"Other","artist":"Band","bundleIdentifier":"mpv","playing":true})"
                          "\n";

// Records each request to bring a window forward and claims success, so a test can check the
// process and application asked for without a real desktop.
class RecordingWindows final : public WindowActivation {
public:
    bool activate(std::optional<long> processID, const std::string& applicationID) override {
        calls.emplace_back(processID, applicationID);
        return true;
    }
    // Knows one application only. For any other identifier it gives no name, and the dancer then
    // shows the identifier itself, as with "mpv".
    std::optional<std::string> applicationName(const std::string& applicationID) const override {
        if (applicationID == "org.example.Player") return "Example Player";
        return std::nullopt;
    }
    std::vector<std::pair<std::optional<long>, std::string>> calls;
};

/// The dancer over a test pack, a manual clock, and a helper the test speaks for.
struct DancerRig {
    // The environments below hold on to these fakes and to this rig, so the fakes are declared
    // before character and dancer and outlive the rig's own pointers to them.
    MemorySettingsStore defaults;
    ManualScheduler scheduler;
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    bool reduceMotion = false;
    RecordingWindows windows;
    // Borrowed pointers into the service that the dancer's factory makes; they are null until that
    // factory has run and are valid only as long as that service lives.
    ManualDelayedQueue* queue = nullptr;
    FakeHelperLauncher* launcher = nullptr;
    std::shared_ptr<ManifestCharacterController> character;
    std::shared_ptr<ZeredoAbility> dancer;
    int changes = 0;
    /// What the system lacks for any player to be seen, as the application would tell the dancer.
    std::optional<std::string> missing;

    /// Over the given pack, else over a test pack whose poses are all alike.
    explicit DancerRig(std::shared_ptr<const ManifestCharacter> pack = nullptr) {
        // Puts an empty file where the service is told its helper is; the fake launcher stands in
        // for running it.
        std::ofstream(folder / "quillabode-now-playing") << "";
        if (!pack)
            pack = TestPack::make(folder / "packs", "zeredo", {Behaviour::idle},
                                  {"idle", "idle-breathe", "doze", "dance-1", "dance-2", "dance-3", "dance-4",
                                   "dance-5", "dance-6", "dance-7"});
        ManifestCharacterController::Environment environment{defaults,
                                                             scheduler,
                                                             scheduler,
                                                             screens,
                                                             pointer,
                                                             [this] { return reduceMotion; },
                                                             folder / "Application Support"};
        character = std::make_shared<ManifestCharacterController>(
            Companion(pack->manifest(), pack), std::move(environment), std::make_unique<RecordingPanelWindow>(true, 1));
        character->panel().setFrame(Rect(600, 100, 152, 225));
        character->onChange = [this] { ++changes; };
        ZeredoAbility::Environment dancerEnvironment{
            scheduler,
            scheduler,
            screens,
            [this] { return reduceMotion; },
            [this] {
                // Each raw pointer is taken before its owner is moved into the service's
                // environment, since the moved unique_ptr is null afterwards. The last argument
                // runs main-thread actions at once, so no event loop is needed.
                auto manual = std::make_unique<ManualDelayedQueue>();
                queue = manual.get();
                auto fake = std::make_unique<FakeHelperLauncher>();
                launcher = fake.get();
                return std::make_unique<NowPlayingService>(
                    NowPlayingService::Environment{folder.path() / "quillabode-now-playing", std::move(manual),
                                                   std::move(fake), [](MainThread::Action action) { action(); }});
            },
            &windows,
            [this] { return missing; }};
        dancer = std::make_shared<ZeredoAbility>(character, std::move(dancerEnvironment));
        character->setAbility(dancer);
    }
    // Deactivates while the dancer is still attached, because that is what stops its helper and
    // closes its panel, and only then lets the character drop it.
    ~DancerRig() {
        character->deactivate();
        character->setAbility(nullptr);
    }
    // Activation only queues the start of the helper; running the queue launches it, so say() has
    // a stream to write to.
    void show() {
        character->prepareForActivation();
        character->activate();
        queue->runDue();
    }
    /// The running helper writes.
    void say(const std::string& text) {
        // Writes to the newest stream, so show() must come first and, after a restart, the text
        // comes from the new helper.
        launcher->streams().back()->write(text);
        queue->runDue();
    }
    // Moves the scheduler's clock only. The queue has a clock of its own, which a test waiting for
    // the helper's restart must advance separately.
    void advance(double seconds) {
        scheduler.advance(seconds);
        queue->runDue();
    }
    bool cueShown() { return dancer->cue().isVisible(); }
    bool panelShown() { return dancer->panel().isVisible(); }
};

TEST(ZeredoAbility, DancesToWhatPlaysAndDescribesIt) {
    DancerRig rig;
    EXPECT_EQ(rig.dancer->accessibilityValue(), "Zeredo. Play something and I will dance.");
    rig.show();
    ASSERT_EQ(rig.launcher->streams().size(), 1u);
    EXPECT_EQ(rig.dancer->statusOverride(), "Ready for music");
    EXPECT_FALSE(rig.dancer->canControl());
    rig.say(song);
    EXPECT_TRUE(rig.dancer->canControl());
    EXPECT_EQ(rig.dancer->statusOverride(), "Dancing");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the pose's name begins with "dance-".
    EXPECT_EQ(rig.dancer->artworkPose()->rfind("dance-", 0), 0u);
    EXPECT_EQ(rig.dancer->accessibilityValue(), "Zeredo. Dancing. Song. Band. mpv.");
    EXPECT_TRUE(rig.dancer->dancerControls().canControl);
    EXPECT_TRUE(rig.dancer->dancerControls().playing) << "the menus offer Pause";
    EXPECT_GT(rig.changes, 0);

    // An empty artist keeps its place in the description, hence the lone full stop, and this
    // identifier is the one RecordingWindows can name.
    rig.say(R"({"title":"Song","artist":"","bundleIdentifier":"org.example.Player","playing":false})"
            "\n");
    EXPECT_EQ(rig.dancer->accessibilityValue(), "Zeredo. Paused. Song. . Example Player.");
    EXPECT_EQ(rig.dancer->statusOverride(), "Ready for music");

    // The dancer reads the flag through a callback, so it is changed first and motionChanged()
    // called after. Even with music playing, the pose is then one of the two idle ones.
    rig.reduceMotion = true;
    rig.say(song);
    rig.dancer->motionChanged();
    const auto swayed = *rig.dancer->artworkPose();
    EXPECT_TRUE(swayed == "idle" || swayed == "idle-breathe") << swayed;
}

TEST(ZeredoAbility, TheCueShowsForThreeSecondsOnlyForANewSong) {
    DancerRig rig;
    rig.show();
    rig.say(song);
    EXPECT_TRUE(rig.cueShown());
    EXPECT_EQ(rig.dancer->cue().cue->title->text(), "Song");
    EXPECT_EQ(rig.dancer->cue().cue->title->accessibleName(), "Now playing. Song");
    rig.advance(2.9);
    EXPECT_TRUE(rig.cueShown());
    // Completes 2.9 + 0.1 = 3 seconds, the moment at which the cue must be gone.
    rig.advance(0.1);
    EXPECT_FALSE(rig.cueShown());

    rig.say(paused);
    rig.say(song);
    EXPECT_FALSE(rig.cueShown()) << "the same song resumed brings no cue";

    // A new song while the panel is open: no cue then, and only within its three seconds once it closes.
    rig.dancer->presentPanel();
    ASSERT_TRUE(rig.panelShown());
    rig.say(other);
    EXPECT_FALSE(rig.cueShown());
    rig.dancer->closePanel();
    // Half a second into the new song's three, so closing the panel still lets its cue appear.
    rig.advance(0.5);
    EXPECT_TRUE(rig.cueShown());
    rig.dancer->presentPanel();
    EXPECT_FALSE(rig.cueShown()) << "never together with the panel";
    // With the half second above this makes 3.5 seconds since the song began, so closing the panel
    // now brings no cue.
    rig.advance(3);
    rig.dancer->closePanel();
    rig.advance(0.5);
    EXPECT_FALSE(rig.cueShown());
}

TEST(ZeredoAbility, ALongTitleFillsTheCuesTwoLinesAndEndsInAnEllipsis) {
    // Words break at a space; a single word too long for a line breaks where the line ends.
    for (const std::string title : {"Third Tone With A Rather Long Title That Goes On Past Both Lines Of The Cue",
                                    "Thirdtonewitharatherlongtitlethathasnospacesatallandgoesonpastbothlines"}) {
        // A fresh rig for each title, so that neither the cue nor the song of the first carries
        // over to the second.
        DancerRig rig;
        rig.show();
        rig.say(R"({"title":")" + title +
                R"(","artist":"Band","bundleIdentifier":"mpv","playing":true})"
                "\n");
        ASSERT_TRUE(rig.cueShown()) << title;
        const QLabel& label = *rig.dancer->cue().cue->title;
        // The label's text already holds the line break, so splitting at it gives the lines as
        // they were laid out.
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << label.text().toStdString();
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
        const QString whole = QString::fromStdString(title);
        EXPECT_TRUE(whole.startsWith(lines[0])) << lines[0].toStdString();
        // Holds for the first title only: the character just after the first line must be the
        // space at which it broke. The second title has no space to break at.
        if (whole.contains(QLatin1Char(' '))) {
            EXPECT_EQ(whole.at(lines[0].size()), QLatin1Char(' ')) << "cut mid-word: " << lines[0].toStdString();
        }
        const QFontMetricsF metrics(label.font());
        for (const auto& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << line.toStdString();
        // The accessible name carries the whole title, so a screen reader loses nothing to the
        // ellipsis.
        EXPECT_EQ(label.accessibleName(), "Now playing. " + whole);
    }
}

TEST(ZeredoAbility, CommandsNeedAPlayerToControl) {
    DancerRig rig;
    rig.show();
    rig.dancer->send(NowPlayingService::Command::next);
    rig.queue->runDue();
    // The list counts every process launched, the listening helper included, so 1 means that no
    // command went out.
    EXPECT_EQ(rig.launcher->started.size(), 1u) << "nothing plays: nothing is sent";
    rig.say(song);
    rig.dancer->nextTrack();
    rig.queue->runDue();
    ASSERT_EQ(rig.launcher->started.size(), 2u);
    // This song names no player, so the command number is the last argument. When a player is
    // named, it follows the number.
    EXPECT_EQ(rig.launcher->started[1]->request.arguments.back(), "4");
    rig.dancer->performQuickPrimary();
    rig.queue->runDue();
    EXPECT_EQ(rig.launcher->started.back()->request.arguments.back(), "2");
}

TEST(ZeredoAbility, CommandsAndTheRevealGoToThePlayerShown) {
    DancerRig rig;
    rig.show();
    // The helper names the player whose track it reports; a second player of the same program has its own.
    rig.say(
        R"({"title":"Song","bundleIdentifier":"mpv","player":"org.mpris.MediaPlayer2.mpv.instance2","playing":true})"
        "\n");
    const std::string shown = "org.mpris.MediaPlayer2.mpv.instance2";
    // The same two commands by direct call and by the panel's buttons; each way must name the
    // player shown. The buttons need present() first, so that the panel is set up for the current
    // track.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"4", [&] { rig.dancer->nextTrack(); }},
        {"2", [&] { rig.dancer->performQuickPrimary(); }},
        {"2",
         [&] {
             rig.dancer->present();
             rig.dancer->panel().controls->play->click();
         }},
        {"4",
         [&] {
             rig.dancer->present();
             rig.dancer->panel().controls->next->click();
         }},
    };
    for (const auto& [command, act] : ways) {
        // Counted anew for each way, so that exactly one launch is put down to it and back() is
        // surely its process.
        const std::size_t before = rig.launcher->started.size();
        act();
        rig.queue->runDue();
        ASSERT_EQ(rig.launcher->started.size(), before + 1) << command;
        const auto& arguments = rig.launcher->started.back()->request.arguments;
        EXPECT_EQ(arguments, (std::vector<std::string>{"send", command, shown}));
    }
    rig.dancer->revealSource();
    rig.queue->runDue();
    const auto& arguments = rig.launcher->started.back()->request.arguments;
    EXPECT_EQ(arguments, (std::vector<std::string>{"raise", "mpv", shown}));
}

TEST(ZeredoAbility, PresentingWithoutAHelperFocusesThePanelItself) {
    DancerRig rig;
    rig.show();
    EXPECT_TRUE(rig.dancer->present());
    auto& view = *rig.dancer->panel().controls;
    EXPECT_EQ(view.titleText(), QString::fromUtf8(ZeredoPanelView::noTrackText));
    EXPECT_FALSE(view.play->isEnabled());
    // Play is disabled without a track and cannot take the focus, so the view itself has it; once
    // a song is known, Play gets it.
    EXPECT_EQ(rig.dancer->panel().focusWidget(), &view);
    // Closed so that the next present() chooses the focus afresh, now with a song.
    rig.dancer->dismissPanel();
    rig.say(song);
    rig.dancer->present();
    EXPECT_EQ(rig.dancer->panel().focusWidget(), view.play);
    // The song arrived with the panel closed and so called up the cue; presenting the panel hides
    // it, which leaves the panel as the one attached window.
    EXPECT_EQ(rig.dancer->attachmentWindows(), std::vector<PanelWindow*>{&rig.dancer->panel()});
}

/// A press and release of the left button at a point of the screen, sent to the window as the desktop would.
void clickAt(QtPanelWindow& window, QPoint global) {
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    // The click goes to the native window at a position and not to a chosen button, so a panel
    // that had moved would receive it somewhere else.
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global));
}

TEST(ZeredoAbility, ThePanelKeepsItsPlaceWhenTheMusicStopsOrStartsSoTheSameSpotPressesTheSameButton) {
    // Uses the real pack, because the test pack's poses are all alike and could not shift the
    // panel.
    DancerRig rig(std::make_shared<const ManifestCharacter>(std::filesystem::path(QUILLABODE_SOURCE_DIR) /
                                                            "Resources/characters/zeredo"));
    rig.character->setVisibleHeight(300, false);
    rig.show();
    rig.say(song);
    ASSERT_EQ(rig.dancer->artworkPose()->rfind("dance-", 0), 0u);
    ASSERT_TRUE(rig.dancer->present());
    auto& panel = rig.dancer->panel();
    const Rect frame = panel.frame();
    // Beside the visible art of all his poses together.
    const auto& layout = rig.character->layout();
    const Rect character = rig.character->panel().frame();
    // The layout is relative to the character's window, so its visible area and the height of the
    // face are moved by the window's origin to screen coordinates first.
    const auto expected = BubblePlacement::resolve(
        layout.visible.offsetBy(character.minX(), character.minY()), character.minY() + layout.face.y,
        rig.screens.list.front().visibleFrame, ZeredoAbility::panelSize, ZeredoAbility::panelPointerOffset,
        ZeredoAbility::reserveWidth, ZeredoAbility::gap, {});
    EXPECT_EQ(frame, expected.frame);

    auto& play = *panel.controls->play;
    // Taken once and never worked out again, since the test is about pressing the very same point
    // later.
    const QPoint spot = play.mapToGlobal(play.rect().center());
    // Whether a press at that spot sends the player a play-or-pause.
    const auto pressPlay = [&] {
        const std::size_t before = rig.launcher->started.size();
        clickAt(panel, spot);
        rig.queue->runDue();
        // Anything but exactly one new launch counts as a miss; without this check, back() could
        // be an earlier command and pass for this press.
        if (rig.launcher->started.size() != before + 1) return false;
        const auto& arguments = rig.launcher->started.back()->request.arguments;
        return arguments.size() > 1 && arguments[0] == "send" && arguments[1] == "2";
    };
    // Pause: the player stops, and he stands quiet.
    ASSERT_TRUE(pressPlay());
    rig.say(paused);
    // Several ticks, so that the frame is checked after the pose has had time to change and not
    // just at the moment of pausing.
    for (int tick = 0; tick < 4; ++tick) {
        rig.advance(ZeredoAbility::tickInterval);
        EXPECT_EQ(panel.frame(), frame) << *rig.dancer->artworkPose();
    }
    EXPECT_EQ(rig.dancer->artworkPose()->rfind("idle", 0), 0u) << *rig.dancer->artworkPose();
    ASSERT_TRUE(rig.panelShown());

    // The same spot plays again, and he dances in place.
    EXPECT_TRUE(pressPlay()) << "the second press missed Play";
    rig.say(song);
    // Gathers the distinct poses, so the check below proves that he really moved while the frame
    // stayed the same; a dancer stuck in one pose would fail it.
    std::set<std::string> seen;
    for (int tick = 0; tick < 16; ++tick) {
        rig.advance(ZeredoAbility::tickInterval);
        seen.insert(*rig.dancer->artworkPose());
        EXPECT_EQ(panel.frame(), frame) << *rig.dancer->artworkPose();
    }
    EXPECT_GE(seen.size(), 7u);
}

TEST(ZeredoAbility, WithoutASessionBusThePanelSaysSoInsteadOfAskingForMusic) {
    DancerRig rig;
    // Set before the rig is shown. The callback returns the current value each time it is asked.
    rig.missing = ZeredoAbility::noSessionBusText;
    rig.show();
    // The helper finds no bus and ends; the dancer stays without a player.
    rig.launcher->streams().back()->exit();
    rig.queue->runDue();
    EXPECT_TRUE(rig.dancer->present());
    auto& view = *rig.dancer->panel().controls;
    // The message is spread over the panel's three lines of text: the title takes the first
    // sentence, the artist and source lines share the second. The accessible description joins
    // them again.
    EXPECT_EQ(view.titleText(), QStringLiteral("No session bus, so no player can reach me."));
    EXPECT_EQ(view.artistText(), QStringLiteral("Start me from your"));
    EXPECT_EQ(view.source->text(), QStringLiteral("desktop session."));
    EXPECT_EQ(view.title->toolTip(), view.titleText());
    EXPECT_FALSE(view.play->isEnabled());
    EXPECT_EQ(rig.dancer->accessibilityValue(),
              "Zeredo. No session bus, so no player can reach me. Start me from your desktop session.");

    // Once a helper reports, whatever was thought missing is not: it asks for music as usual.
    const auto runs = rig.launcher->streams().size();
    // Moves the queue's own clock by the longest wait between attempts, after which a new helper
    // must have been launched.
    rig.queue->advance(NowPlayingService::maximumRetry);
    rig.queue->runDue();
    ASSERT_GT(rig.launcher->streams().size(), runs);
    // "null" reports that nothing is playing. The missing text is still set in the rig, so its
    // disappearance comes from the report alone.
    rig.say("null\n");
    EXPECT_EQ(view.titleText(), QString::fromUtf8(ZeredoPanelView::noTrackText));
    EXPECT_EQ(view.artistText(), QString());
    EXPECT_EQ(rig.dancer->accessibilityValue(), "Zeredo. Play something and I will dance.");
}

TEST(ZeredoAbility, LeavingTheDesktopStopsAndComingBackStartsAfresh) {
    DancerRig rig;
    rig.show();
    rig.say("null\n");
    rig.advance(299.5);
    EXPECT_EQ(rig.dancer->statusOverride(), "Ready for music");
    // Completes 299.5 + 0.5 = 300 seconds without music, at which he dozes off.
    rig.advance(0.5);
    EXPECT_EQ(rig.dancer->statusOverride(), "Dozing");
    EXPECT_EQ(rig.dancer->artworkPose(), "doze");

    rig.dancer->present();
    // Leaves with the panel open, so that the checks below cover the helper, the player state and
    // the panel together.
    rig.character->deactivate();
    EXPECT_FALSE(rig.dancer->monitoring());
    EXPECT_TRUE(rig.launcher->streams().back()->terminated);
    EXPECT_FALSE(rig.dancer->state().available());
    EXPECT_FALSE(rig.panelShown());
    EXPECT_FALSE(rig.dancer->present()) << "an inactive dancer opens nothing";

    rig.show();
    EXPECT_EQ(rig.launcher->streams().size(), 2u);
    rig.say("null\n");
    rig.advance(299.5);
    // Had the earlier quiet time been kept, these 299.5 seconds would have taken it well past 300
    // and he would be dozing.
    EXPECT_EQ(rig.dancer->statusOverride(), "Ready for music") << "the quiet time starts again";
}

TEST(ZeredoAbility, RevealAsksThePlayerThenItsWindow) {
    DancerRig rig;
    rig.show();
    rig.dancer->revealSource();
    rig.queue->runDue();
    EXPECT_EQ(rig.launcher->started.size(), 1u) << "no track, nothing to reveal";
    rig.say(song);
    rig.dancer->present();
    rig.dancer->panel().controls->reveal->click();
    rig.queue->runDue();
    EXPECT_FALSE(rig.panelShown());
    auto raise = rig.launcher->started.back();
    EXPECT_EQ(raise->request.arguments.at(0), "raise");
    EXPECT_EQ(raise->request.arguments.at(1), "mpv");
    // The answer has two lines: whether the player raised itself, and its process number. After
    // "not raised" the dancer asks for the window of process 4242, together with the track's
    // application.
    raise->write("not raised\n4242\n");
    raise->exit();
    rig.queue->runDue();
    ASSERT_EQ(rig.windows.calls.size(), 1u);
    EXPECT_EQ(rig.windows.calls[0], std::pair(std::optional<long>(4242), std::string("mpv")));

    // The second round answers "raised" with the same number, so the count of window requests must
    // stay at the one from before.
    rig.dancer->revealSource();
    rig.queue->runDue();
    rig.launcher->started.back()->write("raised\n4242\n");
    rig.launcher->started.back()->exit();
    rig.queue->runDue();
    EXPECT_EQ(rig.windows.calls.size(), 1u) << "a player that raised itself needs no more";
}

} // namespace
