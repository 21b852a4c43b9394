#include "Characters/BubblePlacement.hpp"
#include "Characters/CharacterActionsLayout.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace quillabode;

// Placing a panel beside a character among other panels, as the pointer pass does for every attached panel:
// three characters, each with its quick actions and two ability panels, on a crowded screen.
static void BM_ResolveAmongPanels(benchmark::State& state) {
    const Rect visible(0, 0, 1440, 875);
    std::vector<Rect> avoiding;
    for (int i = 0; i < state.range(0); ++i)
        avoiding.emplace_back(60 + 110 * (i % 12), 40 + 70 * (i / 12 % 10), 200, 160);
    const Rect artwork(700, 100, 240, 386);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CharacterActionsLayout::resolve(artwork, 367, visible, CharacterActionsLayout::size, avoiding));
    }
}
BENCHMARK(BM_ResolveAmongPanels)->Arg(0)->Arg(3)->Arg(12)->Unit(benchmark::kMicrosecond);
