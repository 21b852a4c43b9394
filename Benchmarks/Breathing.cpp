#include "Breathing/BreathAudioPlan.hpp"
#include "Breathing/BreathingSession.hpp"
#include "Breathing/VidaEyePresentation.hpp"
#include "Breathing/VidaMouthGeometry.hpp"
#include "Breathing/VidaPreferences.hpp"

#include "ManualScheduler.hpp"

#include <benchmark/benchmark.h>
#include <string>

using namespace quillabode;

// A whole five-minute session driven at 60 frames a second on the manual clock, doing per frame
// what the breathing character asks of its models: the tick, the phase and round (with the sound
// plan when the phase changes), progress, expansion, the eye frame and the mouth. The target is at
// most 0.1 ms of this work per frame; "perTick" reports it.
static void BM_VidaTickSession(benchmark::State& state) {
    VidaPreferences preferences;
    preferences.minutes = 5;
    preferences.normalize();
    const Rect artwork(0, 0, 242, 320);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        testing::ManualScheduler clock;
        BreathingSession session(preferences.rhythm, 3.0);
        VidaEyePresentation eyes;
        std::string phaseKey;
        bool completed = false;
        session.start(clock.now());
        eyes.begin(clock.now(), false);
        Scheduled animation = clock.every(
            1.0 / 60,
            [&] {
                const Date now = clock.now();
                ++ticks;
                if (session.tick(now)) {
                    completed = true;
                    return;
                }
                const BreathingPhase phase = session.phase(now);
                std::string key = std::to_string(session.round(now)) + "-" + std::string(toString(phase));
                const double duration = session.phaseDuration(now);
                const double progress = session.phaseProgress(now);
                if (key != phaseKey) {
                    phaseKey = std::move(key);
                    benchmark::DoNotOptimize(BreathAudioPlan(duration, duration * progress, 1.0, 3.0, true, true));
                }
                benchmark::DoNotOptimize(eyes.frame(session.status(), now, false));
                benchmark::DoNotOptimize(VidaMouthGeometry(artwork, session.expansion(now)));
            },
            TimerPrecision::precise);
        while (!completed)
            clock.advance(1.0 / 60);
        animation.cancel();
        benchmark::DoNotOptimize(session);
    }
    state.counters["ticksPerSession"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
    state.counters["perTick"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VidaTickSession)->Unit(benchmark::kMillisecond);
