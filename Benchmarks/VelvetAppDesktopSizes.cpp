#include "AppRig.hpp"
#include "SizedPacks.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Widgets need an application; without a display it draws offscreen.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetAppDesktopSizesBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

} // namespace

// One 60-fps frame of an arrangement of three pack characters through the controller: each is resized
// continuously, moved, and its attachments re-anchored; the last frame of each move places them for good.
// Target: under 4 ms.
static void BM_ArrangementFrame(benchmark::State& state) {
    ensureApplication();
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    bool bottom = false;
    for (auto _ : state) {
        if (rig.scheduler.activePreciseCount() == 0) {
            state.PauseTiming();
            bottom = !bottom;
            bottom ? controller.desktopSizes().arrangeBottom() : controller.desktopSizes().arrangeRight();
            state.ResumeTiming();
        }
        rig.scheduler.advance(1.0 / 60);
    }
}
BENCHMARK(BM_ArrangementFrame)->Unit(benchmark::kMillisecond);

// One 60-fps frame of the size slider's live preview of one pack character heading for a new height.
// Target: under 4 ms.
static void BM_SizePreviewFrame(benchmark::State& state) {
    ensureApplication();
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().editSizeSlider(true);
    bool larger = false;
    for (auto _ : state) {
        const auto displayed = controller.desktopSizes().sizePreview().displayedHeight;
        if (!displayed || *displayed == 200 || *displayed == 560) {
            larger = !larger;
            controller.desktopSizes().requestSizePreview(larger ? 560 : 200);
        }
        rig.scheduler.advance(1.0 / 60);
    }
    controller.desktopSizes().editSizeSlider(false);
}
BENCHMARK(BM_SizePreviewFrame)->Unit(benchmark::kMillisecond);
