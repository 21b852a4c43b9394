// The built helper against a real player: mpv with its MPRIS plug-in on a private session bus.
#include "Foundation/DelayedQueue.hpp"
#include "NowPlaying/NowPlayingService.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

using namespace quillabode;

namespace {

namespace fs = std::filesystem;

// Tries the paths in the order given, so an earlier one wins when several exist. An empty result
// lets the caller skip its test rather than fail where the plug-in is not installed.
std::optional<fs::path> firstExisting(std::initializer_list<const char*> paths) {
    for (const char* path : paths)
        if (fs::exists(path)) return fs::path(path);
    return std::nullopt;
}

// Hands back the result whole instead of checking it, because callers differ in what they need:
// some only ask succeeded(), others compare the output word for word.
ProcessResult runTool(const fs::path& executable, std::vector<std::string> arguments, double timeout = 20) {
    ProcessRequest request;
    request.executable = executable;
    request.arguments = std::move(arguments);
    request.timeout = timeout;
    return ProcessRunner::run(request);
}

/// A session bus of the test's own, named in our environment while it lives.
class PrivateBus {
public:
    // With --fork the launching process exits once the daemon is up, so runTool returns while the
    // bus lives on. That leaves the printed process ID as the only handle for ending it. The
    // environment is changed only after every check has passed.
    bool start() {
        const auto result =
            runTool("/usr/bin/dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        // Both --print options name descriptor 1, so the output holds the address on its first
        // line and the process ID on the next; the reads below depend on that order.
        std::istringstream lines(result.output);
        std::string address;
        std::getline(lines, address);
        // A failed extraction stores zero, so output without a number is caught by the check below
        // and leaves the destructor nothing to signal.
        lines >> pid_;
        if (!result.succeeded() || address.empty() || pid_ <= 0) return false;
        // The old address has to be copied before setenv replaces it, since the pointer from
        // getenv may not outlive that change.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }
    // Objects that use the bus are declared after it in each test, so they are destroyed before
    // the daemon is ended and the variable put back.
    ~PrivateBus() {
        // The test for a positive number matters: kill with zero would signal the test's own
        // process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (saved_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    pid_t pid_ = 0;
    // Empty means the variable was not set before, which the destructor restores by unsetting it;
    // an empty string would be a different state for programs that read it.
    std::optional<std::string> saved_;
};

// One call of onUpdate, kept with both arguments because they say different things: available
// without a track is a working service with nothing to show, as the end of the first test expects.
struct Delivery {
    std::optional<NowPlayingTrack> track;
    bool available;
};

// Changes the player in two ways, from outside with playerctl and through the service's own
// command, and expects each change to come back as a delivery. The steps build on each other: each
// starts from the title and state the one before left behind.
TEST(NowPlayingLive, FollowsAndDrivesARealPlayer) {
    const auto mpris = firstExisting({"/etc/mpv/scripts/mpris.so", "/usr/lib/mpv-mpris/mpris.so"});
    const bool tools = fs::exists("/usr/bin/dbus-daemon") && fs::exists("/usr/bin/mpv") &&
                       fs::exists("/usr/bin/playerctl") && fs::exists("/usr/bin/sox");
    if (!tools || !mpris)
        GTEST_SKIP() << "needs dbus-daemon, mpv with mpv-mpris, playerctl and sox (scripts/install-deps installs them)";

    quillabode::testing::TemporaryFolder folder;
    // Each tone is 120 seconds of generated sine, made from no input file (-n), so a track does
    // not run out during the short steps of a normal run. The title and artist tags are what the
    // deliveries are later checked against.
    const fs::path one = folder.path() / "one.ogg";
    const fs::path two = folder.path() / "two.ogg";
    ASSERT_TRUE(runTool("/usr/bin/sox", {"-n", "--comment", "TITLE=First Tone", "--add-comment", "ARTIST=Quill Band",
                                         "-r", "8000", "-c", "1", one.string(), "synth", "120", "sine", "440"})
                    .succeeded());
    ASSERT_TRUE(runTool("/usr/bin/sox", {"-n", "--comment", "TITLE=Second Tone", "--add-comment", "ARTIST=Other Band",
                                         "-r", "8000", "-c", "1", two.string(), "synth", "120", "sine", "660"})
                    .succeeded());

    // The bus must be up before the player and the service are started, since both are to find it
    // through the environment variable it sets.
    PrivateBus bus;
    ASSERT_TRUE(bus.start());

    ThreadedHelperLauncher players;
    ProcessRequest mpv;
    mpv.executable = "/usr/bin/mpv";
    // The arguments keep the run independent of the machine: no user configuration, the plug-in
    // loaded by its path, and a null audio output that needs no sound device. Two files are queued
    // so that the next command has a track to go to.
    mpv.arguments = {"--no-config",    "--script=" + mpris->string(),
                     "--no-video",     "--ao=null",
                     "--really-quiet", "--idle=no",
                     "--no-terminal",  one.string(),
                     two.string()};
    mpv.timeout = 600;
    auto player = players.start(mpv, {});
    ASSERT_TRUE(player);

    // Plays the part of the main thread. What the service posts waits here until the test calls
    // runPending, so deliveries is filled on the test's own thread and needs no lock.
    quillabode::testing::PostedActions main;
    NowPlayingService::Environment environment;
    environment.helper = fs::path(QUILLABODE_NOW_PLAYING_HELPER);
    environment.queue = std::make_unique<DelayedSerialQueue>("now-playing-test");
    environment.launcher = std::make_unique<ThreadedHelperLauncher>();
    environment.toMain = main.poster();
    NowPlayingService service(std::move(environment));
    std::vector<Delivery> deliveries;
    // Set before start, so that the first delivery is recorded too.
    service.onUpdate = [&](const std::optional<NowPlayingTrack>& track, bool available) {
        deliveries.push_back({track, available});
    };
    service.start();

    // Runs the main thread's share until a delivery from `looked` on matches. Callers take the mark before
    // acting, so an answer that arrives before the wait starts is still seen.
    auto waitFor = [&](const char* what, const std::function<bool(const Delivery&)>& matches, std::size_t looked = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Asks for one action more than have been posted so far, so it sleeps until something
            // new arrives or 0.2 seconds pass. An action posted just before the call is not lost,
            // because runPending follows either way.
            main.waitForPosted(main.postedCount() + 1, 0.2);
            main.runPending();
            // The index moves on only past deliveries that did not match, and it outlives each
            // pass of the outer loop, so no delivery is tested twice in one wait.
            for (; looked < deliveries.size(); ++looked)
                if (matches(deliveries[looked])) return true;
        }
        // Records the failure without leaving the test; the returned false lets the caller decide
        // with ASSERT or EXPECT whether to go on.
        ADD_FAILURE() << "no delivery with " << what;
        return false;
    };
    // The deliveries so far, after the main thread's pending share: a wait from here sees only what follows.
    auto markDeliveries = [&] {
        // Actions already posted belong to the time before the mark. With three deliveries
        // recorded and one more pending, the pending one runs first and the mark is 4, so a
        // following wait cannot match that older state.
        main.runPending();
        return deliveries.size();
    };
    auto playingTitle = [](const std::string& title, bool playing) {
        // Captures by copy, because the title is often a temporary string made from a literal and
        // the returned matcher has to stay valid on its own.
        return [=](const Delivery& delivery) {
            return delivery.available && delivery.track && delivery.track->title == title &&
                   delivery.track->playing == playing;
        };
    };

    ASSERT_TRUE(waitFor("the first tone playing", playingTitle("First Tone", true)));
    EXPECT_EQ(deliveries.back().track->artist, "Quill Band");
    EXPECT_EQ(deliveries.back().track->bundleIdentifier, "mpv");

    std::size_t mark = markDeliveries();
    // Goes to the player directly and not through the service, so the delivery awaited next shows
    // that the helper notices changes it did not cause.
    ASSERT_TRUE(runTool("/usr/bin/playerctl", {"play-pause"}).succeeded());
    EXPECT_TRUE(waitFor("the first tone paused", playingTitle("First Tone", false), mark));
    // A fresh mark is essential here: the first tone was already delivered as playing before the
    // pause, and a wait from the start of the list would match that old entry at once.
    mark = markDeliveries();
    ASSERT_TRUE(runTool("/usr/bin/playerctl", {"play-pause"}).succeeded());
    EXPECT_TRUE(waitFor("the first tone playing again", playingTitle("First Tone", true), mark));

    mark = markDeliveries();
    service.send(NowPlayingService::Command::next);
    EXPECT_TRUE(waitFor("the second tone", playingTitle("Second Tone", true), mark));
    // Asks the player itself, so the check does not rest on the service's own report. The newline
    // is part of what playerctl prints.
    EXPECT_EQ(runTool("/usr/bin/playerctl", {"metadata", "title"}).output, "Second Tone\n");

    mark = markDeliveries();
    // Ending the player takes its name off the bus. The delivery expected for that still has
    // available set, which tells a missing player apart from a service that cannot work.
    player->terminate();
    EXPECT_TRUE(waitFor(
        "nothing playing once the player quit",
        [](const Delivery& delivery) { return delivery.available && !delivery.track; }, mark));
    service.stop();
    players.shutdown();
}

// Runs two players of the same program and checks that a command reaches the one it names. Every
// track has its own title, so a delivered title also tells which player it came from.
TEST(NowPlayingLive, CommandsReachThePlayerShownAmongTwo) {
    const auto mpris = firstExisting({"/etc/mpv/scripts/mpris.so", "/usr/lib/mpv-mpris/mpris.so"});
    const bool tools = fs::exists("/usr/bin/dbus-daemon") && fs::exists("/usr/bin/mpv") && fs::exists("/usr/bin/sox") &&
                       fs::exists("/usr/bin/playerctl");
    if (!tools || !mpris)
        GTEST_SKIP() << "needs dbus-daemon, mpv with mpv-mpris, playerctl and sox (scripts/install-deps installs them)";

    quillabode::testing::TemporaryFolder folder;
    auto tone = [&](const std::string& name, const std::string& title, const char* pitch) {
        const fs::path file = folder.path() / name;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // lambda that returns a string.
        EXPECT_TRUE(runTool("/usr/bin/sox", {"-n", "--comment", "TITLE=" + title, "-r", "8000", "-c", "1",
                                             file.string(), "synth", "120", "sine", pitch})
                        .succeeded());
        return file.string();
    };
    const std::vector<std::string> first{tone("a1.ogg", "First A", "440"), tone("a2.ogg", "Second A", "550")};
    const std::vector<std::string> second{tone("b1.ogg", "First B", "660"), tone("b2.ogg", "Second B", "770")};

    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    ThreadedHelperLauncher players;
    auto play = [&](const std::vector<std::string>& files) {
        ProcessRequest mpv;
        mpv.executable = "/usr/bin/mpv";
        mpv.arguments = {
            "--no-config",  "--script=" + mpris->string(), "--no-video", "--ao=null", "--really-quiet", "--idle=no",
            "--no-terminal"};
        // The files go after the options and become the playlist in the order given, so the first
        // file is what the player shows on starting.
        mpv.arguments.insert(mpv.arguments.end(), files.begin(), files.end());
        mpv.timeout = 600;
        return players.start(mpv, {});
    };

    quillabode::testing::PostedActions main;
    NowPlayingService::Environment environment;
    environment.helper = fs::path(QUILLABODE_NOW_PLAYING_HELPER);
    environment.queue = std::make_unique<DelayedSerialQueue>("now-playing-test");
    environment.launcher = std::make_unique<ThreadedHelperLauncher>();
    environment.toMain = main.poster();
    NowPlayingService service(std::move(environment));
    std::vector<Delivery> deliveries;
    service.onUpdate = [&](const std::optional<NowPlayingTrack>& track, bool available) {
        deliveries.push_back({track, available});
    };
    service.start();
    // Shared by all waits of this test, so each one carries on where the last stopped. A match is
    // not stepped over: found at index 2, it is looked at again by the next wait. This works
    // because each wait here asks for a different title or state than the one before it.
    std::size_t looked = 0;
    auto waitFor = [&](const std::string& title, bool playing) -> std::optional<NowPlayingTrack> {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            main.waitForPosted(main.postedCount() + 1, 0.2);
            main.runPending();
            for (; looked < deliveries.size(); ++looked) {
                const auto& track = deliveries[looked].track;
                // Returns a copy, so the caller's track stays valid when later deliveries make the
                // vector grow.
                if (track && track->title == title && track->playing == playing) return track;
            }
        }
        ADD_FAILURE() << "no delivery of " << title << (playing ? " playing" : " paused");
        return std::nullopt;
    };

    auto playerA = play(first);
    ASSERT_TRUE(playerA);
    // Waiting here before the second player is started fixes the order in which the two begin to
    // play, which the next steps depend on.
    const auto shownA = waitFor("First A", true);
    ASSERT_TRUE(shownA && shownA->player);
    // The second player started last, so it is the one followed and shown; the helper's fresh pick for
    // a command without history would be the first by name.
    auto playerB = play(second);
    ASSERT_TRUE(playerB);
    const auto shownB = waitFor("First B", true);
    ASSERT_TRUE(shownB && shownB->player);
    EXPECT_EQ(shownB->bundleIdentifier, "mpv");
    // Both report the same program, so only the player name can tell them apart; the checks below
    // would prove nothing if the names were equal.
    EXPECT_NE(*shownB->player, *shownA->player);

    // Had the command reached the first player, that one would move to Second A, which the wait
    // does not accept, and the wait would run out.
    service.send(NowPlayingService::Command::next, shownB->player);
    EXPECT_TRUE(waitFor("Second B", true)) << "Next went to the other player";

    // Two players of one program: the reveal finds the one named, each with its own process.
    std::vector<std::optional<long>> processes;
    for (const auto& player : {*shownA->player, *shownB->player}) {
        bool answered = false;
        // The answer is taken while the loop below runs the posted actions, so waiting without
        // runPending would not bring it in.
        service.raise("mpv", player, [&](bool, std::optional<long> processID) {
            answered = true;
            processes.push_back(processID);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            main.waitForPosted(main.postedCount() + 1, 0.2);
            main.runPending();
        }
        ASSERT_TRUE(answered);
    }
    // The loop added one entry for each player, in the order asked. Both must hold a value before
    // they are dereferenced for the comparison.
    ASSERT_TRUE(processes[0] && processes[1]);
    EXPECT_NE(*processes[0], *processes[1]);

    // Pausing the shown player while the other plays keeps it shown, so the same button plays it again.
    service.send(NowPlayingService::Command::toggle, shownB->player);
    const auto pausedB = waitFor("Second B", false);
    ASSERT_TRUE(pausedB) << "the panel moved to the other player";
    EXPECT_EQ(pausedB->player, shownB->player);
    service.send(NowPlayingService::Command::toggle, pausedB->player);
    EXPECT_TRUE(waitFor("Second B", true)) << "Play/Pause went to the other player";
    // Once another player starts playing after the command, the dancer follows that one. The other is paused
    // first, and the next command's look sees it so.
    const std::string suffixA = shownA->player->substr(std::string("org.mpris.MediaPlayer2.").size());
    // playerctl names a player without the common bus prefix: org.mpris.MediaPlayer2.mpv is
    // addressed as mpv. Cutting the prefix from the delivered name makes sure this very player is
    // paused.
    ASSERT_TRUE(runTool("/usr/bin/playerctl", {"--player=" + suffixA, "pause"}).succeeded());
    const auto pausedDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the player's own status, because the service keeps showing the other player and no
    // delivery is certain to report this pause. The deadline keeps a player that never pauses from
    // blocking the test.
    while (runTool("/usr/bin/playerctl", {"--player=" + suffixA, "status"}).output != "Paused\n" &&
           std::chrono::steady_clock::now() < pausedDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.send(NowPlayingService::Command::toggle, shownB->player);
    // Now both players are paused. This has to be seen before the first one is started again, so
    // that its start clearly comes after the command.
    ASSERT_TRUE(waitFor("Second B", false));
    ASSERT_TRUE(runTool("/usr/bin/playerctl", {"--player=" + suffixA, "play"}).succeeded());
    EXPECT_TRUE(waitFor("First A", true)) << "a player that started after the command was not followed";
    service.stop();
    playerA->terminate();
    playerB->terminate();
    players.shutdown();
}

// Two players: the one shown is paused from the dancer while the other plays on. The other then hangs for longer
// than the helper waits for an answer (stopped, as by a debugger) and comes back: it is the same player still
// playing, not one that just started, so the dancer stays on the paused one its button acts on.
TEST(NowPlayingLive, APlayerThatHangsAWhileIsNotTakenForANewOne) {
    const auto mpris = firstExisting({"/etc/mpv/scripts/mpris.so", "/usr/lib/mpv-mpris/mpris.so"});
    const bool tools = fs::exists("/usr/bin/dbus-daemon") && fs::exists("/usr/bin/mpv") && fs::exists("/usr/bin/sox") &&
                       fs::exists("/usr/bin/playerctl");
    if (!tools || !mpris)
        GTEST_SKIP() << "needs dbus-daemon, mpv with mpv-mpris, playerctl and sox (scripts/install-deps installs them)";

    quillabode::testing::TemporaryFolder folder;
    auto tone = [&](const std::string& name, const std::string& title, const char* pitch) {
        const fs::path file = folder.path() / name;
        EXPECT_TRUE(runTool("/usr/bin/sox", {"-n", "--comment", "TITLE=" + title, "-r", "8000", "-c", "1",
                                             file.string(), "synth", "120", "sine", pitch})
                        .succeeded());
        return file.string();
    };
    const std::string toneA = tone("a.ogg", "Tone A", "440");
    // The second player gets two tracks so that it can be changed while it stays paused: moving
    // between them gives a new title to wait for without starting playback.
    const std::vector<std::string> tonesB{tone("b1.ogg", "First B", "660"), tone("b2.ogg", "Second B", "770")};

    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    ThreadedHelperLauncher players;
    auto play = [&](const std::vector<std::string>& files) {
        ProcessRequest mpv;
        mpv.executable = "/usr/bin/mpv";
        mpv.arguments = {
            "--no-config",  "--script=" + mpris->string(), "--no-video", "--ao=null", "--really-quiet", "--idle=no",
            "--no-terminal"};
        mpv.arguments.insert(mpv.arguments.end(), files.begin(), files.end());
        mpv.timeout = 600;
        return players.start(mpv, {});
    };

    quillabode::testing::PostedActions main;
    NowPlayingService::Environment environment;
    environment.helper = fs::path(QUILLABODE_NOW_PLAYING_HELPER);
    environment.queue = std::make_unique<DelayedSerialQueue>("now-playing-test");
    environment.launcher = std::make_unique<ThreadedHelperLauncher>();
    environment.toMain = main.poster();
    NowPlayingService service(std::move(environment));
    std::vector<Delivery> deliveries;
    service.onUpdate = [&](const std::optional<NowPlayingTrack>& track, bool available) {
        deliveries.push_back({track, available});
    };
    service.start();
    std::size_t looked = 0;
    // The first delivery from here on that matches, none after a minute without one.
    auto waitFor = [&](const std::function<bool(const NowPlayingTrack&)>& matches) -> std::optional<NowPlayingTrack> {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            main.waitForPosted(main.postedCount() + 1, 0.2);
            main.runPending();
            for (; looked < deliveries.size(); ++looked) {
                const auto& track = deliveries[looked].track;
                if (track && matches(*track)) return track;
            }
        }
        // Records no failure itself, unlike the waits in the tests above; callers check the result
        // and can add what it means at that point.
        return std::nullopt;
    };
    auto shows = [](const std::string& title, bool playing) {
        return [=](const NowPlayingTrack& track) { return track.title == title && track.playing == playing; };
    };

    auto playerA = play({toneA});
    ASSERT_TRUE(playerA);
    const auto shownA = waitFor(shows("Tone A", true));
    ASSERT_TRUE(shownA && shownA->player);
    auto playerB = play(tonesB);
    ASSERT_TRUE(playerB);
    const auto shownB = waitFor(shows("First B", true));
    ASSERT_TRUE(shownB && shownB->player);
    const std::string nameA = *shownA->player;
    const std::string nameB = *shownB->player;
    ASSERT_NE(nameA, nameB);
    // From here on the shown player is paused while the first plays on, which is the state the
    // hang must not disturb.
    service.send(NowPlayingService::Command::toggle, nameB);
    ASSERT_TRUE(waitFor(shows("First B", false))) << "pausing the shown player moved the dancer";

    std::optional<long> processA;
    bool answered = false;
    service.raise("mpv", nameA, [&](bool, std::optional<long> processID) {
        answered = true;
        processA = processID;
    });
    const auto raiseDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < raiseDeadline) {
        main.waitForPosted(main.postedCount() + 1, 0.2);
        main.runPending();
    }
    // Covers both ways to fail, no answer in time and an answer without a process. The number is
    // needed next to send signals to exactly this player.
    ASSERT_TRUE(processA) << "no process for the playing player";

    // The shown player changes by other means than the dancer, so nothing says it was acted on again; each change
    // makes the helper look at every player.
    const std::string suffixB = nameB.substr(std::string("org.mpris.MediaPlayer2.").size());
    auto changeB = [&](const char* command, const std::string& title) -> std::optional<NowPlayingTrack> {
        EXPECT_TRUE(runTool("/usr/bin/playerctl", {"--player=" + suffixB, command}).succeeded());
        // Also accepts a track from any other player. A wrong switch then ends the wait at once
        // and is reported by the caller's check of the name, rather than showing up as a minute
        // without a match.
        return waitFor([&](const NowPlayingTrack& track) {
            return track.player != nameB || (track.title == title && !track.playing);
        });
    };
    // A failed check below still lets the stopped player go on, so that it can be ended.
    struct Resume {
        // Zero means there is nothing to resume.
        pid_t pid = 0;
        // Runs before the player handles and the launcher are destroyed, since it is declared
        // after them. The order matters because a stopped process does not act on a termination
        // request until it is continued.
        ~Resume() {
            if (pid > 0) ::kill(pid, SIGCONT);
        }
    } resume;
    // SIGSTOP cannot be caught, so the player freezes but keeps its connection and its name on the
    // bus: present, yet silent.
    ASSERT_EQ(::kill(static_cast<pid_t>(*processA), SIGSTOP), 0);
    // Set only once the stop has succeeded, so the destructor does not signal a process that was
    // not stopped here.
    resume.pid = static_cast<pid_t>(*processA);
    // Changes the paused player while the other is silent, so the helper has to look at the
    // players during the hang. It must still report the paused one under its new title.
    const auto duringHang = changeB("next", "Second B");
    ASSERT_TRUE(duringHang);
    EXPECT_EQ(duringHang->player, nameB);
    // Past the helper's wait for an answer, which it gives up on while the player is stopped.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(::kill(resume.pid, SIGCONT), 0);
    // The player runs again, so the destructor has nothing left to do.
    resume.pid = 0;
    // The first look after it answers again, then one that waits for its answer too.
    for (const auto& [command, title] : {std::pair{"previous", "First B"}, std::pair{"next", "Second B"}}) {
        // The paused player stands at Second B after the hang, so previous leads to First B and
        // next back to Second B. Each round therefore waits for a title other than the last one
        // seen and cannot be met by an older delivery.
        const auto shown = changeB(command, title);
        ASSERT_TRUE(shown) << "no delivery after " << command;
        EXPECT_EQ(shown->player, nameB) << "the dancer moved to " << shown->title << " of the player that hung";
        EXPECT_FALSE(shown->playing);
    }

    service.stop();
    playerA->terminate();
    playerB->terminate();
    players.shutdown();
}

// A player that owns its name on the bus but never answers (hung, or stopped by a debugger) beside a real one:
// the real one's changes, commands and reveal go through as if the other were not there. The bus's default
// time-out is made an hour, so a helper that leaned on it would never get past the hung player.
TEST(NowPlayingLive, APlayerThatNeverAnswersHoldsUpNoOther) {
    const auto mpris = firstExisting({"/etc/mpv/scripts/mpris.so", "/usr/lib/mpv-mpris/mpris.so"});
    // The import is tried only when the interpreter exists, as the conditions are evaluated from
    // left to right; it finds out whether the D-Bus module is installed for it.
    const bool tools = fs::exists("/usr/bin/dbus-daemon") && fs::exists("/usr/bin/mpv") && fs::exists("/usr/bin/sox") &&
                       fs::exists("/usr/bin/python3") && runTool("/usr/bin/python3", {"-c", "import dbus"}).succeeded();
    if (!tools || !mpris)
        GTEST_SKIP()
            << "needs dbus-daemon, mpv with mpv-mpris, sox and python3-dbus (scripts/install-deps installs them)";

    quillabode::testing::TemporaryFolder folder;
    const fs::path tone = folder.path() / "tone.ogg";
    ASSERT_TRUE(runTool("/usr/bin/sox", {"-n", "--comment", "TITLE=Live Tone", "-r", "8000", "-c", "1", tone.string(),
                                         "synth", "120", "sine", "440"})
                    .succeeded());
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    // Put in place before the service starts, because a helper process takes its environment when
    // it is launched. The earlier value comes back at the end of the test, also when a check fails
    // halfway.
    struct HourLongTimeOut {
        std::optional<std::string> saved;
        HourLongTimeOut() {
            if (const char* old = std::getenv("SYSTEMD_BUS_TIMEOUT")) saved = old;
            ::setenv("SYSTEMD_BUS_TIMEOUT", "3600", 1);
        }
        ~HourLongTimeOut() {
            if (saved)
                ::setenv("SYSTEMD_BUS_TIMEOUT", saved->c_str(), 1);
            else
                ::unsetenv("SYSTEMD_BUS_TIMEOUT");
        }
    } timeOut;

    // The stand-in takes its name and then reads nothing: every call to it stays unanswered.
    ThreadedHelperLauncher players;
    ProcessRequest standIn;
    standIn.executable = "/usr/bin/python3";
    // The script runs no event loop and only sleeps after taking its name, so nothing in it
    // handles incoming calls. The flush is needed because Python buffers output to a pipe, and the
    // word would otherwise stay unseen during the sleep.
    standIn.arguments = {"-c", "import dbus, sys, time\n"
                               "bus = dbus.SessionBus()\n"
                               "bus.request_name('org.mpris.MediaPlayer2.hung')\n"
                               "print('ready', flush=True)\n"
                               "time.sleep(600)\n"};
    standIn.timeout = 600;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    std::string said;
    // Output can arrive in pieces and on another thread, so the bytes are gathered under the lock
    // and the whole text is searched, not just the latest piece.
    auto hung = players.start(standIn, {[&](std::string bytes) {
                                            std::lock_guard lock(readyMutex);
                                            said += bytes;
                                            readyChanged.notify_all();
                                        },
                                        nullptr});
    ASSERT_TRUE(hung);
    {
        std::unique_lock lock(readyMutex);
        // The script prints only after its name request has returned, so from here on the silent
        // player is on the bus before the service takes its first look. The predicate also covers
        // output that came before the wait began.
        ASSERT_TRUE(readyChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            return said.find("ready") != std::string::npos;
        })) << "the stand-in did not take its name";
    }

    quillabode::testing::PostedActions main;
    NowPlayingService::Environment environment;
    environment.helper = fs::path(QUILLABODE_NOW_PLAYING_HELPER);
    environment.queue = std::make_unique<DelayedSerialQueue>("now-playing-test");
    environment.launcher = std::make_unique<ThreadedHelperLauncher>();
    environment.toMain = main.poster();
    NowPlayingService service(std::move(environment));
    std::vector<Delivery> deliveries;
    service.onUpdate = [&](const std::optional<NowPlayingTrack>& track, bool available) {
        deliveries.push_back({track, available});
    };
    service.start();
    std::size_t looked = 0;
    // Takes only the live tone's title, so a delivery for the silent player would not count. The
    // waits alternate between playing and paused, which keeps one from being met by the delivery
    // that ended the last.
    auto waitFor = [&](bool playing) -> std::optional<NowPlayingTrack> {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            main.waitForPosted(main.postedCount() + 1, 0.2);
            main.runPending();
            for (; looked < deliveries.size(); ++looked) {
                const auto& track = deliveries[looked].track;
                if (track && track->title == "Live Tone" && track->playing == playing) return track;
            }
        }
        ADD_FAILURE() << "no delivery of the tone " << (playing ? "playing" : "paused");
        return std::nullopt;
    };

    ProcessRequest mpv;
    mpv.executable = "/usr/bin/mpv";
    mpv.arguments = {"--no-config",    "--script=" + mpris->string(),
                     "--no-video",     "--ao=null",
                     "--really-quiet", "--idle=no",
                     "--no-terminal",  tone.string()};
    mpv.timeout = 600;
    auto player = players.start(mpv, {});
    ASSERT_TRUE(player);
    const auto shown = waitFor(true);
    ASSERT_TRUE(shown) << "the live player was held up by the hung one";
    // Names the player as it was delivered, so this command can go straight to it; the one after
    // it names none and takes the longer way.
    service.send(NowPlayingService::Command::toggle, shown->player);
    EXPECT_TRUE(waitFor(false)) << "a command to the live player was held up";
    // A command that names no player asks them all for their state first.
    service.send(NowPlayingService::Command::play);
    EXPECT_TRUE(waitFor(true)) << "a command without a player was held up";

    bool answered = false;
    std::optional<long> processID;
    // Gives only the program and no player name, so the right one must be found among those on the
    // bus while one of them stays silent.
    service.raise("mpv", std::nullopt, [&](bool, std::optional<long> pid) {
        answered = true;
        processID = pid;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        main.waitForPosted(main.postedCount() + 1, 0.2);
        main.runPending();
    }
    ASSERT_TRUE(answered);
    // Kept apart from the check that an answer came at all: an answer may arrive without a
    // process, and that would mean the live player was not found.
    EXPECT_TRUE(processID) << "the reveal gave up before it found the live player";

    // The service is stopped while the players still run, so their ending is not something it has
    // to follow.
    service.stop();
    player->terminate();
    hung->terminate();
    players.shutdown();
}

} // namespace
