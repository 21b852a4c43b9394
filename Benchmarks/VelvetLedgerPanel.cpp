// The ledger panel: opening it on a full day with a long history, up to its first drawn frame, and one
// keystroke in its entry field.
#include "Ledger/VerivuPanel.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include "ManualScheduler.hpp"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace quillabode;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetLedgerPanelBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: torn down at exit after the input devices of the key events, it would crash.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

/// 200 items today and 5,000 finished items over the earlier days.
VerivuLedger fullLedger() {
    const TimeZone utc = TimeZone::utc();
    const Date start = Date::fromUnix(1797249600) - 100 * 86400.0;
    VerivuLedger ledger(start, utc);
    for (int day = 0; day < 100; ++day) {
        const Date at = start + day * 86400.0;
        ledger.rollIfNeeded(at, utc);
        for (int i = 0; i < 50; ++i) {
            const auto item = ledger.add("finished item " + std::to_string(day) + "-" + std::to_string(i), at, utc);
            ledger.setDone(item->id, true, at);
        }
    }
    ledger.setKeepDays(std::nullopt);
    const Date today = start + 100 * 86400.0;
    ledger.rollIfNeeded(today, utc);
    for (int i = 0; i < 200; ++i)
        ledger.add("task number " + std::to_string(i) + " for today", today, utc);
    return ledger;
}

} // namespace

static void BM_OpenPanelToFirstFrame(benchmark::State& state) {
    ensureApplication();
    const VerivuLedger ledger = fullLedger();
    quillabode::testing::ManualScheduler scheduler;
    QImage frame(VerivuPanelView::standardWidth, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        VerivuPanel panel(scheduler);
        panel.view->update(ledger);
        panel.view->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_OpenPanelToFirstFrame)->Unit(benchmark::kMillisecond);

static void BM_KeystrokeInEntryField(benchmark::State& state) {
    ensureApplication();
    quillabode::testing::ManualScheduler scheduler;
    VerivuPanel panel(scheduler);
    panel.view->update(fullLedger());
    panel.show();
    auto* field = panel.view->field;
    field->setFocus();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(field, &press);
        if (field->toPlainText().size() > 200) {
            state.PauseTiming();
            field->clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_KeystrokeInEntryField)->Unit(benchmark::kMicrosecond);

// A day with thousands of open tasks: every rebuild of the list (each add, tick or edit) sets the key order
// over all rows, which must stay linear in their number.
static void BM_RebuildWithManyOpenTasks(benchmark::State& state) {
    ensureApplication();
    const TimeZone utc = TimeZone::utc();
    const Date today = Date::fromUnix(1797249600);
    VerivuLedger ledger(today, utc);
    for (int i = 0; i < state.range(0); ++i)
        ledger.add("open task " + std::to_string(i), today, utc);
    quillabode::testing::ManualScheduler scheduler;
    VerivuPanel panel(scheduler);
    panel.view->update(ledger);
    for (auto _ : state)
        panel.view->update(ledger);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildWithManyOpenTasks)
    ->RangeMultiplier(2)
    ->Range(500, 4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
