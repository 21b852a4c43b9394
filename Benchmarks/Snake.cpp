#include "Snake/SnakeGame.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode;

// One step that eats on the largest realistic board (960 x 540 cells, a 4K screen at one point per art pixel):
// the step lists every free cell to place the next food. Target: at most 2 ms.
static void BM_StepWithBite(benchmark::State& state) {
    const auto ahead = [](const std::vector<SnakeCell>& cells) {
        // The cell right of the starting head, so the first step eats.
        for (const auto& cell : cells)
            if (cell.y == 270 && cell.x == 481) return cell;
        return cells.front();
    };
    const SnakeGame start(960, 540, ahead);
    const SnakeFoodChooser chooser = seededFoodChooser(1);
    for (auto _ : state) {
        state.PauseTiming();
        SnakeGame game = start;
        state.ResumeTiming();
        const SnakeStep outcome = game.step(chooser);
        benchmark::DoNotOptimize(outcome);
        if (outcome != SnakeStep::ate) state.SkipWithError("the step did not eat");
    }
}
BENCHMARK(BM_StepWithBite)->Unit(benchmark::kMillisecond);
