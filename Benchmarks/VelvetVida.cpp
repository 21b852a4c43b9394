#include "BufferAudioOutput.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"

#include "Breathing/VidaDesktopController.hpp"
#include "Breathing/VidaSpriteView.hpp"
#include "Foundation/SettingsStore.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetVidaBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

std::filesystem::path resources() {
    const char* folder = std::getenv("QUILLABODE_RESOURCES");
    return folder != nullptr ? std::filesystem::path(folder)
                             : std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
}

/// Vida at her default 320-point height in a session, mid-inhale.
struct Guide {
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion motion;
    BufferAudioOutput audio;
    std::filesystem::path support = std::filesystem::temp_directory_path() / "quillabode-vida-benchmark";
    std::unique_ptr<VidaDesktopController> vida;

    Guide() {
        vida = std::make_unique<VidaDesktopController>(VidaDesktopController::Environment{
            scheduler, scheduler, defaults, screens, pointer, motion, audio, resources(), support, {}});
        vida->start();
        vida->setShown(true);
        vida->primary();
        scheduler.advance(3.2); // into the first inhale
    }
};

} // namespace

// One 60 Hz frame during an inhale: the controller's tick (session, eyes, mouth, cue) and the redraw of
// the mouth box it asks for, painted at a backing scale of 2.
static void BM_VidaInhaleFrame(benchmark::State& state) {
    ensureApplication();
    Guide guide;
    VidaSpriteView& view = guide.vida->sprite();
    QImage canvas(view.width() * 2, view.height() * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    for (auto _ : state) {
        guide.scheduler.advance(1.0 / 60);
        const auto damage = view.takeDamage();
        QPainter painter(&canvas);
        for (const Rect& rect : damage) {
            const QRectF area(rect.minX(), view.height() - rect.maxY(), rect.width(), rect.height());
            painter.setClipRect(area);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            view.draw(painter);
        }
        benchmark::DoNotOptimize(canvas.constBits());
        // A whole session is short; start another when it ends so every frame is a breathing one.
        if (!guide.vida->session().isRunning()) {
            guide.vida->end();
            guide.vida->primary();
        }
    }
}
BENCHMARK(BM_VidaInhaleFrame)->Unit(benchmark::kMicrosecond);
