#include "Ledger/VerivuStore.hpp"

#include "SmokeRun.hpp"
#include "TestSupport.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode;
using quillabode::bench::fixtureSize;

namespace {

const TimeZone& zone() {
    static const TimeZone berlin = *TimeZone::named("Europe/Berlin");
    return berlin;
}

// `days` earlier days of `perDay` finished items each, newest first, and a today of five items; texts
// of ordinary length with a little non-ASCII, as people write them.
VerivuLedger ledgerWithHistory(int days, int perDay) {
    const Date today = zone().date(2025, 5, 10, 9);
    std::vector<VerivuItem> history;
    history.reserve(static_cast<std::size_t>(days * perDay));
    for (int d = 1; d <= days; ++d) {
        const Date day = zone().addingDays(today, -d);
        const std::string key = VerivuLedger::dayKey(day, zone());
        for (int i = perDay - 1; i >= 0; --i) {
            const bool isNote = i % 4 == 3;
            history.push_back(
                VerivuItem{UUID::random(), "Item " + std::to_string(i) + " of the day: call Zoë about the café bill",
                           isNote ? VerivuItem::Kind::note : VerivuItem::Kind::task, !isNote, day + i * 60.0,
                           isNote ? std::nullopt : std::optional<Date>(day + 3600), key, std::nullopt});
        }
    }
    std::vector<VerivuItem> todayItems;
    for (int i = 0; i < 5; ++i)
        todayItems.push_back(VerivuItem{UUID::random(), "Open task " + std::to_string(i), VerivuItem::Kind::task, false,
                                        today, std::nullopt, VerivuLedger::dayKey(today, zone()), std::nullopt});
    return VerivuLedger::fromStoredFields(std::move(todayItems), std::move(history),
                                          VerivuLedger::dayKey(today, zone()), 0, true, std::nullopt);
}

} // namespace

// Every change in the panel saves: the existing file is read and checked, then the ledger written atomically.
static void BM_LedgerSave(benchmark::State& state) {
    const auto items = static_cast<int>(state.range(0));
    testing::TemporaryFolder folder;
    const VerivuStore store(folder / "verivu" / "ledger.json");
    const VerivuLedger ledger = ledgerWithHistory(items / 10, 10);
    store.save(ledger);
    for (auto _ : state)
        store.save(ledger);
    state.counters["historyItems"] = items;
}
BENCHMARK(BM_LedgerSave)
    ->Arg(100)
    ->Arg(fixtureSize(5000, 500))
    ->Arg(fixtureSize(20000, 1000))
    ->Unit(benchmark::kMillisecond);

// Launch and every settings form read the whole file.
static void BM_LedgerLoad(benchmark::State& state) {
    const auto items = static_cast<int>(state.range(0));
    testing::TemporaryFolder folder;
    const VerivuStore store(folder / "verivu" / "ledger.json");
    store.save(ledgerWithHistory(items / 10, 10));
    const Date now = zone().date(2025, 5, 10, 18);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.load(now, zone()));
    state.counters["historyItems"] = items;
}
BENCHMARK(BM_LedgerLoad)
    ->Arg(100)
    ->Arg(fixtureSize(5000, 500))
    ->Arg(fixtureSize(20000, 1000))
    ->Unit(benchmark::kMillisecond);

// The export: today and then every earlier day, each as Markdown, separated by blank lines.
static void BM_ExportMarkdown(benchmark::State& state) {
    const VerivuLedger ledger = ledgerWithHistory(fixtureSize(1000, 50), 10);
    for (auto _ : state) {
        std::string text = ledger.markdown();
        for (const std::string& day : ledger.historyDays()) {
            text += "\n\n";
            text += ledger.markdown(day);
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ExportMarkdown)->Unit(benchmark::kMillisecond);
