/*
 * Times a clock character and its world clock panel on fake screens, pointer and scheduler,
 * drawing into an image instead of a real window. Both benchmarks first make sure a QApplication
 * exists, since widgets can't be built without one, then build a Tower, which wires the character
 * to its clock and presents it. One then moves the manual time on and redraws character and panel;
 * the other changes the search text and redraws the panel alone. Time passes only when the
 * scheduler is advanced, so the system clock does not decide what is drawn.
 */
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"

#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "Clocks/WorldClockCatalog.hpp"
#include "Clocks/WorldClockPanel.hpp"
#include "Foundation/SettingsStore.hpp"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

void ensureApplication() {
    // QApplication keeps referring to argc and argv for its whole life, so they are static like
    // the application itself.
    static int argc = 1;
    static char name[] = "VelvetClockTowerBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    // The platform is read when the application is constructed, so this has to come first; a value
    // already set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
}

/// The clock tower pack on a fake desktop, 400 points tall, with its panel open.
struct Tower {
    // Members are destroyed in reverse order, so the store, scheduler, screens and pointer outlive
    // the runtime and clock built on them.
    MemorySettingsStore defaults;
    // Half past the minute, so each 60-second advance crosses exactly one minute boundary:
    // 20:00:30 to 20:01:30.
    ManualScheduler scheduler{TimeZone::utc().date(2026, 3, 2, 20, 0, 30)};
    FakeScreens screens;
    FakePointer pointer;
    std::filesystem::path support = std::filesystem::temp_directory_path() / "quillabode-clock-benchmark";
    std::shared_ptr<ManifestCharacterController> runtime;
    std::shared_ptr<ClockCharacter> clock;

    Tower() {
        auto character = Companion::fromRawValue("clock");
        if (!character || !character->pack()) throw std::runtime_error("no clock pack in the resources");
        runtime = std::make_shared<ManifestCharacterController>(
            *character,
            ManifestCharacterController::Environment{defaults, scheduler, scheduler, screens, pointer,
                                                     [] { return false; }, support},
            std::make_unique<RecordingPanelWindow>(false, 2));
        // Zone and locale are fixed, so the texts don't vary with the machine's settings.
        clock = std::make_shared<ClockCharacter>(
            runtime, WorldClockStore(defaults, WorldClockStore::standardKey),
            ClockCharacter::Environment{scheduler, scheduler, screens, [] { return *TimeZone::named("Asia/Tokyo"); },
                                        "en_US"});
        runtime->setAbility(clock);
        runtime->prepareForActivation();
        runtime->activate();
        runtime->setVisibleHeight(400, false);
        // Takes its size from the view, so it must follow setVisibleHeight.
        runtime->panel().setFrame(Rect(600, 100, runtime->view().width(), runtime->view().height()));
        clock->present();
    }
};

} // namespace

// One minute tick with the panel open: the texts, the panel's three rows and the tower's three faces drawn
// again (the whole character view into an image at backing scale 2). Target: at most 2 ms.
static void BM_MinuteTick(benchmark::State& state) {
    ensureApplication();
    Tower tower;
    // Twice the pixels with a device pixel ratio of 2, so painting still works in points.
    QImage image(tower.runtime->view().size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        tower.scheduler.advance(60);
        benchmark::DoNotOptimize(tower.clock->accessibilityValue());
        // The image is reused and both views are partly drawn over each other in it, so the last
        // frame is cleared first.
        image.fill(Qt::transparent);
        tower.runtime->view().render(&image);
        tower.clock->panel().clockView->render(&image);
    }
    state.counters["panel"] = tower.clock->panelVisible() ? 1 : 0;
}
BENCHMARK(BM_MinuteTick)->Unit(benchmark::kMicrosecond);

// One keystroke in the replacement search on the full city table, with the results drawn again.
// Target: at most 4 ms.
static void BM_SearchKeystroke(benchmark::State& state) {
    ensureApplication();
    // Any setup done by a first search happens here, outside the timing.
    WorldClockCatalog::builtIn().search("warm up");
    Tower tower;
    auto& view = *tower.clock->panel().clockView;
    view.beginEditing(view.rows().at(1).id);
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // QLineEdit reports a change only when the text differs, so alternating the two queries makes
    // each pass a real edit, a letter added or removed.
    const QString queries[] = {QStringLiteral("mum"), QStringLiteral("mumb")};
    int next = 0;
    for (auto _ : state) {
        view.searchField()->setText(queries[next]);
        next = 1 - next;
        image.fill(Qt::transparent);
        view.render(&image);
    }
    state.counters["results"] = static_cast<double>(view.results().size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);
