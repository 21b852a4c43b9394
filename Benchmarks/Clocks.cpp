#include "Clocks/WorldClockCatalog.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace quillabode;

// The first search with a query parses and folds the whole city table; it happens on a keystroke.
// Target: at most 80 ms.
static void BM_CatalogParse(benchmark::State& state) {
    const std::string table(WorldClockCatalog::builtInTable());
    WorldClockCatalog::cities();
    for (auto _ : state) {
        const WorldClockCatalog catalog(table);
        benchmark::DoNotOptimize(catalog.entries().data());
    }
    state.counters["rows"] = static_cast<double>(WorldClockCatalog::builtIn().entries().size());
}
BENCHMARK(BM_CatalogParse)->Unit(benchmark::kMillisecond);

// One search on the full table, as each keystroke runs it. Target: at most 1 ms each.
static void BM_Search(benchmark::State& state, const char* query) {
    const WorldClockCatalog& catalog = WorldClockCatalog::builtIn();
    catalog.entries();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto cities = catalog.search(query);
        found = cities.size();
        benchmark::DoNotOptimize(cities.data());
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Search, a, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, new_york, "new york")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, paris, "paris")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, zz, "zz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, asia_tok, "asia/tok")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, blank, "")->Unit(benchmark::kMicrosecond);
