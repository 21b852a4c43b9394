#include "Dodi/DodiAbility.hpp"
#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiSettingsForm.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Foundation/SettingsStore.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <fstream>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Widgets need an application; without a display it draws offscreen.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetDodiMeterBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

DodiUsageSnapshot claudeLeft(double left) {
    DodiUsageSnapshot snapshot;
    snapshot.claude.hasLogs = true;
    snapshot.claude.usedPercent = 100 - left;
    snapshot.claudeSource = DodiSourceState::ready;
    return snapshot;
}

} // namespace

// Redraws the meter asks for per change of its digits, with 30 Hz ticks until the roll stops, and how many it
// asks for over a minute at rest afterwards. Target: about 7 per change, none at rest.
static void BM_DodiDigitRollRedraws(benchmark::State& state) {
    ManualScheduler scheduler;
    std::deque<std::function<void()>> reads;
    DodiUsageSnapshot next = claudeLeft(42);
    DodiUsageService::Environment environment;
    environment.scheduler = &scheduler;
    environment.background = [&](std::function<void()> task) { reads.push_back(std::move(task)); };
    environment.toMain = [&](std::function<void()> task) { scheduler.post(std::move(task)); };
    environment.makeReader = [&] { return [&](Date, const DodiPreferences&) { return next; }; };
    auto usage = DodiUsageService::make(std::move(environment));
    auto ability =
        DodiAbility::make({}, DodiAbility::Environment{scheduler, scheduler, [] { return false; }, usage, nullptr});
    int redraws = 0;
    ability->onChange = [&] { ++redraws; };
    ability->activate();
    double left = 42;
    long changes = 0;
    long rest = 0;
    for (auto _ : state) {
        left = left > 1 ? left - 1 : 99;
        next = claudeLeft(left);
        usage->refresh();
        while (!reads.empty()) {
            auto task = std::move(reads.front());
            reads.pop_front();
            task();
            scheduler.runPosted();
        }
        // The snapshot's own redraw is not the roll's.
        const int before = redraws;
        while (ability->rolling())
            scheduler.advance(DodiAbility::rollInterval);
        benchmark::DoNotOptimize(redraws - before);
        ++changes;
        const int settled = redraws;
        scheduler.advance(59); // the 60-second poll stays out of the count
        rest += redraws - settled;
    }
    state.counters["redraws_per_change"] =
        benchmark::Counter(static_cast<double>(redraws) / static_cast<double>(changes));
    state.counters["redraws_at_rest"] = benchmark::Counter(static_cast<double>(rest));
}
BENCHMARK(BM_DodiDigitRollRedraws)->Iterations(50);

namespace {

void writeEvents(const std::filesystem::path& file) {
    std::ofstream events(file, std::ios::binary);
    const std::string line = R"({"agent":"claude","event":"working","session_id":"s","ts":1767225600,"cwd":")" +
                             std::string(1900, 'x') + "\"}\n";
    for (std::size_t written = 0; written < 400 * 1024; written += line.size())
        events << line;
}

} // namespace

// What every redraw of the page reads while the Codex hooks are connected: the whole 400 KB events file, here
// without a Codex line so nothing ends the search early.
static void BM_DodiCodexHasReported(benchmark::State& state) {
    TemporaryFolder folder;
    writeEvents(folder / "agent-events.jsonl");
    for (auto _ : state)
        benchmark::DoNotOptimize(DodiSettingsForm::codexHasReported(folder / "agent-events.jsonl"));
}
BENCHMARK(BM_DodiCodexHasReported)->Unit(benchmark::kMicrosecond);

// One redraw of the meter's settings page with the Codex hooks connected and that events file: its rows made
// again from the services' state (argument 0), and also painted whole (argument 1). Target: 2 ms.
static void BM_DodiSettingsPageRedraw(benchmark::State& state) {
    ensureApplication();
    TemporaryFolder home;
    const auto support = home / ".local/share/Quillabode";
    std::filesystem::create_directories(support);
    writeEvents(support / DodiAgentService::eventsFileName);
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    DodiUsageService::Environment usageEnvironment;
    usageEnvironment.scheduler = &scheduler;
    usageEnvironment.defaults = &defaults;
    DodiSettingsForm::Environment environment;
    environment.usage = DodiUsageService::make(std::move(usageEnvironment));
    environment.connector = [&](DodiProvider agent) {
        return DodiAgentConnector(home.path(), agent, support, "/nonexistent/quillabode-agents");
    };
    environment.statusLine = [&] {
        return ClaudeStatusLineConnector(home.path(), home / "limits.json", "/nonexistent/quillabode-agents");
    };
    environment.events = support / DodiAgentService::eventsFileName;
    environment.home = home.path();
    environment.now = [&] { return scheduler.now(); };
    DodiSettingsForm form(std::move(environment));
    form.codexAction();
    if (!form.codexHooks()) state.SkipWithError("the Codex hooks did not connect");
    form.resize(560, 1400);
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        form.refresh();
        if (paint) form.grab();
    }
}
BENCHMARK(BM_DodiSettingsPageRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
