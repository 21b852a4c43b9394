#include "FakeHelperLauncher.hpp"
#include "ManualDelayedQueue.hpp"
#include "NowPlaying/NowPlayingService.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace quillabode;
using quillabode::testing::ManualDelayedQueue;

namespace {

namespace fs = std::filesystem;

const std::string songLine =
    R"({"type":"data","diff":false,"payload":{"title":"Song","bundleIdentifier":"mpv","playing":true}})"
    "\n";

using FakeLauncher = quillabode::testing::FakeHelperLauncher;

struct ServiceDelivery {
    bool hasTrack;
    bool available;
    double at;
};

/// A service over a manual queue, with deliveries run at once on the test's thread.
class ServiceFixture {
public:
    explicit ServiceFixture(bool withHelper = true, std::unique_ptr<NowPlayingHelperLauncher> launcher = nullptr) {
        if (withHelper) {
            std::ofstream(helper()) << "#!/bin/sh\n" << script;
            fs::permissions(helper(), fs::perms::owner_all);
        }
        auto manual = std::make_unique<ManualDelayedQueue>();
        queue = manual.get();
        if (!launcher) {
            auto fake = std::make_unique<FakeLauncher>();
            fakeLauncher = fake.get();
            launcher = std::move(fake);
        }
        NowPlayingService::Environment environment;
        environment.helper = helper();
        environment.queue = std::move(manual);
        environment.launcher = std::move(launcher);
        // Every post comes from a queue task, which runs on the test's thread.
        environment.toMain = [this](MainThread::Action action) {
            if (!holdMain) {
                action();
                return;
            }
            std::lock_guard lock(mutex);
            posted.push_back(std::move(action));
        };
        service = std::make_unique<NowPlayingService>(std::move(environment));
        service->onUpdate = [this](const std::optional<NowPlayingTrack>& track, bool available) {
            deliveries.push_back({track.has_value(), available, queue->uptime()});
            lastTrack = track;
        };
    }

    fs::path helper() const { return home.path() / "quillabode-now-playing"; }

    /// Runs the main thread's share.
    void runMain() {
        std::vector<MainThread::Action> actions;
        {
            std::lock_guard lock(mutex);
            actions.swap(posted);
        }
        for (auto& action : actions)
            action();
    }
    void advance(double seconds) {
        queue->advance(seconds);
        runMain();
    }

    static inline std::string script = "exit 0\n";
    quillabode::testing::TemporaryFolder home;
    ManualDelayedQueue* queue = nullptr;
    FakeLauncher* fakeLauncher = nullptr;
    std::unique_ptr<NowPlayingService> service;
    std::mutex mutex;
    bool holdMain = false;
    std::vector<MainThread::Action> posted;
    std::vector<ServiceDelivery> deliveries;
    std::optional<NowPlayingTrack> lastTrack;
};

TEST(NowPlayingService, CommandsHaveTheirRawValues) {
    EXPECT_EQ(NowPlayingService::commandFromRawValue(0), NowPlayingService::Command::play);
    EXPECT_EQ(NowPlayingService::commandFromRawValue(2), NowPlayingService::Command::toggle);
    EXPECT_EQ(NowPlayingService::commandFromRawValue(5), NowPlayingService::Command::previous);
    for (const long long none : {3LL, 6LL, -1LL, 400LL})
        EXPECT_FALSE(NowPlayingService::commandFromRawValue(none)) << none;
}

TEST(NowPlayingService, FindsTheHelperBesideTheProgramElseInLibexec) {
    quillabode::testing::TemporaryFolder root;
    fs::create_directories(root.path() / "bin");
    const fs::path program = root.path() / "bin" / "quillabode";
    EXPECT_EQ(NowPlayingService::standardHelper(program),
              root.path() / "libexec" / "quillabode" / "quillabode-now-playing");
    std::ofstream(root.path() / "bin" / "quillabode-now-playing") << "";
    EXPECT_EQ(NowPlayingService::standardHelper(program), root.path() / "bin" / "quillabode-now-playing");
}

TEST(NowPlayingService, WithoutTheHelperItBacksOffUpToAMinute) {
    ServiceFixture fixture(false);
    const double start = fixture.queue->uptime();
    fixture.service->start();
    fixture.advance(0);
    fixture.advance(200);
    std::vector<double> times;
    for (const auto& delivery : fixture.deliveries) {
        EXPECT_FALSE(delivery.available);
        EXPECT_FALSE(delivery.hasTrack);
        times.push_back(delivery.at - start);
    }
    EXPECT_EQ(times, (std::vector<double>{0, 1, 3, 7, 15, 31, 63, 123, 183}));
    EXPECT_TRUE(fixture.fakeLauncher->started.empty());

    // Stopping during a pending retry disarms it; a new start launches at once with a delay of one second.
    fixture.service->stop();
    fixture.deliveries.clear();
    fixture.advance(300);
    EXPECT_TRUE(fixture.deliveries.empty());
    fixture.service->start();
    fixture.advance(0);
    fixture.advance(1);
    ASSERT_EQ(fixture.deliveries.size(), 2u);
    EXPECT_DOUBLE_EQ(fixture.deliveries[1].at - fixture.deliveries[0].at, 1);
}

TEST(NowPlayingService, AHelperThatKeepsFailingEarlyKeepsBackingOff) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.advance(0);
    std::vector<double> launches;
    for (int round = 0; round < 4; ++round) {
        auto streams = fixture.fakeLauncher->streams();
        ASSERT_EQ(streams.size(), static_cast<std::size_t>(round + 1));
        launches.push_back(fixture.queue->uptime());
        streams.back()->write(songLine);
        fixture.advance(3);
        streams.back()->exit();
        fixture.runMain();
        fixture.queue->runDue();
        // Wait for the next launch.
        while (fixture.fakeLauncher->streams().size() == static_cast<std::size_t>(round + 1))
            fixture.advance(0.5);
    }
    // Exits three seconds after each start: 1, 2, 4 seconds between the exit and the next launch.
    EXPECT_DOUBLE_EQ(launches[1] - launches[0], 3 + 1);
    EXPECT_DOUBLE_EQ(launches[2] - launches[1], 3 + 2);
    EXPECT_DOUBLE_EQ(launches[3] - launches[2], 3 + 4);
    std::size_t available = 0;
    for (const auto& delivery : fixture.deliveries)
        available += delivery.available ? 1 : 0;
    EXPECT_EQ(available, 4u);
}

TEST(NowPlayingService, ALineAfterFifteenSecondsResetsTheDelay) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.advance(0);
    auto first = fixture.fakeLauncher->streams().at(0);
    first->write("null\n"); // in time: the watchdog spares it
    fixture.advance(20);
    EXPECT_FALSE(first->terminated);
    first->exit();
    fixture.advance(0);
    fixture.advance(1);
    auto second = fixture.fakeLauncher->streams().at(1);
    second->write("null\n");
    fixture.advance(20);
    second->write(songLine);
    fixture.runMain();
    fixture.queue->runDue();
    ASSERT_TRUE(fixture.lastTrack);
    second->exit();
    fixture.queue->runDue();
    const double exitedAt = fixture.queue->uptime();
    while (fixture.fakeLauncher->streams().size() == 2)
        fixture.advance(0.25);
    EXPECT_DOUBLE_EQ(fixture.queue->uptime() - exitedAt, 1);
}

TEST(NowPlayingService, ASilentHelperIsEndedAfterFifteenSeconds) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.advance(0);
    auto silent = fixture.fakeLauncher->streams().at(0);
    fixture.advance(14.9);
    EXPECT_FALSE(silent->terminated);
    EXPECT_TRUE(fixture.deliveries.empty());
    fixture.advance(0.1);
    EXPECT_TRUE(silent->terminated);
    ASSERT_EQ(fixture.deliveries.size(), 1u);
    EXPECT_FALSE(fixture.deliveries[0].available);
}

TEST(NowPlayingService, OnlyTheCurrentProcessCounts) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.service->start();
    fixture.advance(0);
    ASSERT_EQ(fixture.fakeLauncher->streams().size(), 1u) << "starting twice launches one helper";
    auto old = fixture.fakeLauncher->streams()[0];
    old->write("not json\n");
    fixture.advance(1);
    ASSERT_EQ(fixture.fakeLauncher->streams().size(), 2u);
    EXPECT_TRUE(old->terminated);
    const std::size_t before = fixture.deliveries.size();
    // Late output and a late exit of the replaced process change nothing.
    old->write(songLine);
    old->exit();
    fixture.advance(0);
    EXPECT_EQ(fixture.deliveries.size(), before);
    EXPECT_FALSE(fixture.fakeLauncher->streams()[1]->terminated);
}

TEST(NowPlayingService, ABadLineDropsTheRestOfItsChunk) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.advance(0);
    fixture.fakeLauncher->streams()[0]->write(songLine + "[1]\n" + songLine);
    fixture.advance(0);
    ASSERT_EQ(fixture.deliveries.size(), 2u);
    EXPECT_TRUE(fixture.deliveries[0].available && fixture.deliveries[0].hasTrack);
    EXPECT_FALSE(fixture.deliveries[1].available);
}

TEST(NowPlayingService, CommandsWaitForTheFirstLineAndEndAfterFiveSeconds) {
    ServiceFixture fixture;
    fixture.service->send(NowPlayingService::Command::next);
    fixture.service->start();
    fixture.advance(0);
    fixture.service->send(NowPlayingService::Command::next);
    fixture.advance(0);
    ASSERT_EQ(fixture.fakeLauncher->started.size(), 1u) << "nothing is sent before the helper speaks";

    fixture.fakeLauncher->streams()[0]->write(songLine);
    fixture.advance(0);
    fixture.service->send(NowPlayingService::Command::next);
    fixture.advance(0);
    ASSERT_EQ(fixture.fakeLauncher->started.size(), 2u);
    const auto command = fixture.fakeLauncher->started[1];
    EXPECT_EQ(command->request.executable, fixture.helper());
    EXPECT_EQ(command->request.arguments, (std::vector<std::string>{"send", "4"}));
    fixture.advance(4.9);
    EXPECT_FALSE(command->terminated);
    fixture.advance(0.1);
    EXPECT_TRUE(command->terminated) << "a hung command is ended";

    fixture.service->send(NowPlayingService::Command::toggle, "org.mpris.MediaPlayer2.mpv.instance2");
    fixture.advance(0);
    const auto second = fixture.fakeLauncher->started.back();
    EXPECT_EQ(second->request.arguments,
              (std::vector<std::string>{"send", "2", "org.mpris.MediaPlayer2.mpv.instance2"}))
        << "the player shown is named to the helper";
    fixture.service->stop();
    EXPECT_TRUE(second->terminated) << "stop ends running commands";
    EXPECT_TRUE(fixture.fakeLauncher->streams()[0]->terminated);
}

TEST(NowPlayingService, NothingArrivesAfterStopsOwnReport) {
    ServiceFixture fixture;
    fixture.holdMain = true;
    fixture.service->start();
    fixture.advance(0);
    fixture.fakeLauncher->streams()[0]->write(songLine);
    fixture.queue->runDue(); // parsed, its delivery still on the way to the main thread
    fixture.service->stop();
    ASSERT_FALSE(fixture.deliveries.empty());
    EXPECT_FALSE(fixture.deliveries.back().available);
    const std::size_t reported = fixture.deliveries.size();
    fixture.runMain();
    fixture.advance(100);
    EXPECT_EQ(fixture.deliveries.size(), reported);
}

TEST(NowPlayingService, RaiseReportsWhatTheHelperSaid) {
    ServiceFixture fixture;
    fixture.service->start();
    fixture.advance(0);
    fixture.fakeLauncher->streams()[0]->write(songLine);
    fixture.advance(0);
    std::vector<std::pair<bool, std::optional<long>>> answers;
    auto ask = [&](const std::string& said) {
        fixture.service->raise("mpv", "org.mpris.MediaPlayer2.mpv",
                               [&](bool raised, std::optional<long> pid) { answers.emplace_back(raised, pid); });
        fixture.advance(0);
        auto process = fixture.fakeLauncher->started.back();
        EXPECT_EQ(process->request.arguments, (std::vector<std::string>{"raise", "mpv", "org.mpris.MediaPlayer2.mpv"}));
        process->write(said);
        process->exit();
        fixture.advance(0);
    };
    ask("raised\n4242\n");
    ask("not raised\n77\n");
    ask("not raised\n");
    ask("raised\n12abc\n");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], std::pair(true, std::optional<long>(4242)));
    EXPECT_EQ(answers[1], std::pair(false, std::optional<long>(77)));
    EXPECT_EQ(answers[2], std::pair(false, std::optional<long>()));
    EXPECT_EQ(answers[3], std::pair(true, std::optional<long>()));
}

// Real processes from here on.

std::vector<std::string> childProcesses() {
    std::vector<std::string> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream file(task.path() / "children");
        std::string pid;
        while (file >> pid)
            children.push_back(pid);
    }
    return children;
}

/// The real launcher, counting what it starts.
class CountingLauncher final : public NowPlayingHelperLauncher {
public:
    std::shared_ptr<NowPlayingHelperProcess> start(ProcessRequest request, Handlers handlers) override {
        ++starts;
        return real.start(std::move(request), std::move(handlers));
    }
    void shutdown() override { real.shutdown(); }
    ThreadedHelperLauncher real;
    std::atomic<int> starts{0};
};

TEST(NowPlayingServiceProcesses, StreamsARealHelperAndReapsEveryRestart) {
    ServiceFixture::script = "printf '%s\\n' '{\"title\":\"Tone\",\"bundleIdentifier\":\"mpv\",\"playing\":true}'\n";
    auto launcher = std::make_unique<CountingLauncher>();
    CountingLauncher* counting = launcher.get();
    ThreadedHelperLauncher* threads = &counting->real;
    ServiceFixture fixture(true, std::move(launcher));
    fixture.service->start();
    int available = 0;
    int unavailable = 0;
    fixture.service->onUpdate = [&](const std::optional<NowPlayingTrack>& track, bool isAvailable) {
        if (isAvailable && track && track->title == "Tone") ++available;
        if (!isAvailable) ++unavailable;
    };
    // Each run prints its line and exits; every exit is a failure and a restart.
    for (int restart = 0; restart < 100; ++restart) {
        ASSERT_TRUE(fixture.queue->runUntil([&] {
            fixture.runMain();
            return unavailable > restart;
        })) << "restart "
            << restart;
        // Up to the next launch only, so no watchdog fires while a real line is on its way.
        const int launched = counting->starts;
        while (counting->starts == launched)
            fixture.queue->advance(0.5);
    }
    fixture.service->stop();
    EXPECT_EQ(available, 100) << "every run's line arrives before its exit";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threads->liveCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threads->liveCount(), 0u);
    EXPECT_TRUE(childProcesses().empty()) << "no zombie or stray child is left";
    ServiceFixture::script = "exit 0\n";
}

TEST(NowPlayingServiceProcesses, ASilentHelperIsEndedForReal) {
    ServiceFixture::script = "case \"$1\" in stream) exec sleep 300 ;; esac\n";
    auto launcher = std::make_unique<ThreadedHelperLauncher>();
    ThreadedHelperLauncher* threads = launcher.get();
    ServiceFixture fixture(true, std::move(launcher));
    fixture.service->start();
    fixture.advance(0);
    ASSERT_TRUE(fixture.queue->runUntil([&] { return !childProcesses().empty(); }));
    fixture.advance(15);
    ASSERT_EQ(fixture.deliveries.size(), 1u);
    EXPECT_FALSE(fixture.deliveries[0].available);
    // The watchdog's SIGTERM ends the silent helper for real.
    ASSERT_TRUE(fixture.queue->runUntil([&] { return childProcesses().empty(); }));
    fixture.service->stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threads->liveCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threads->liveCount(), 0u);
    ServiceFixture::script = "exit 0\n";
}

} // namespace
