#include "Focus/FocusTimerStore.hpp"
#include "Foundation/SettingsStore.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode;

// Saving and loading the focus timer file, as a primary action and a relaunch do.
static void BM_TimerSaveLoad(benchmark::State& state) {
    testing::TemporaryFolder folder;
    const FocusTimerStore store(folder / "zozed" / "focus-timer.json");
    FocusTimer timer;
    timer.start(Date{800000000});
    for (auto _ : state) {
        store.save(timer);
        benchmark::DoNotOptimize(store.load(Date{800000100}));
    }
}
BENCHMARK(BM_TimerSaveLoad)->Unit(benchmark::kMicrosecond);

// A drag writes the anchor on every move; the store keeps it in memory and writes at most once a second.
static void BM_SettingsWritesDuringDrag(benchmark::State& state) {
    testing::TemporaryFolder folder;
    testing::ManualScheduler scheduler;
    JsonSettingsStore store(folder / "defaults.json", scheduler);
    for (int i = 0; i < 40; ++i)
        store.setString("dedazud.character" + std::to_string(i) + ".frame", "{{1, 2}, {3, 4}}");
    int move = 0;
    for (auto _ : state) {
        store.setString("collection.desktopAnchor", "{" + std::to_string(++move) + ", 40}");
        // One pointer event every 4 ms.
        scheduler.advance(0.004);
    }
    state.counters["fileWrites"] = store.writeCount();
    state.counters["simulatedSeconds"] = static_cast<double>(move) * 0.004;
}
BENCHMARK(BM_SettingsWritesDuringDrag)->Iterations(1000)->Unit(benchmark::kMicrosecond);
