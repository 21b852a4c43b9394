#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"

#include "Characters/Companion.hpp"
#include "Characters/PixelSpriteView.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Widgets need an application; without a display it draws offscreen.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetFocusLightBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

} // namespace

// One frame of a 320-point focus light at backing scale 2, pulsing while paused, drawn into an image:
// the light animates at 30 frames a second. Target: under 2 ms.
static void BM_FocusLightFrame(benchmark::State& state) {
    ensureApplication();
    ManualScheduler scheduler;
    FakeReduceMotion reduceMotion;
    RecordingPanelWindow panel(false, 2);
    PixelSpriteView view(scheduler, scheduler, reduceMotion, Companion::resourceFolder());
    const auto& grid = view.artwork().grid();
    const int width = static_cast<int>(320 * grid.canvas.width / grid.canvas.height) + 32;
    panel.setFrame(Rect(100, 100, width, 352));
    view.resize(width, 352);
    view.setWindow(&panel);
    view.setRenderingScale(2);
    view.setMotionEnabled(true);
    view.updateTimer(TimerPhase::focus, TimerStatus::paused);
    view.setBadge("12:34");

    QImage image(width * 2, 352 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter);
        painter.end();
        scheduler.advance(1.0 / 30);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["timers"] = scheduler.activeCount();
}
BENCHMARK(BM_FocusLightFrame)->Unit(benchmark::kMicrosecond);
