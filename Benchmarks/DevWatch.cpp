// The developer watch's sampling costs: one full sample of this machine, the socket tables alone,
// and the tracker's observation of a large sample. The side-by-side run against ss and lsof with
// 200 listeners of its own is devwatch-listeners.sh.

#include "DevWatch/DevWatchActivityTracker.hpp"
#include "DevWatch/DevWatchSampler.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode;

static void DevWatchSample(benchmark::State& state) {
    DevWatchSampler sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(DevWatchSample)->Unit(benchmark::kMillisecond);

static void DevWatchSocketTables(benchmark::State& state) {
    DevWatchSampler sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.listeningSockets());
}
BENCHMARK(DevWatchSocketTables)->Unit(benchmark::kMicrosecond);

static void DevWatchTrackerObserve(benchmark::State& state) {
    std::vector<DevWatchProcessUsage> usages;
    std::vector<DevWatchListener> listeners;
    for (std::int32_t pid = 100; pid < 2100; ++pid) {
        const DevWatchProcess process{{pid, 1000, 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(pid)},
                                      "node",
                                      "/usr/bin/node",
                                      "/home/ann"};
        usages.push_back({process, pid % 3 == 0 ? 95.0 : 0.5});
        if (pid < 300) listeners.push_back({process, static_cast<std::uint16_t>(3000 + pid)});
    }
    DevWatchActivityTracker tracker;
    double at = 0;
    for (auto _ : state) {
        at += 5;
        benchmark::DoNotOptimize(tracker.observe(50, usages, listeners, at));
    }
}
BENCHMARK(DevWatchTrackerObserve)->Unit(benchmark::kMicrosecond);
