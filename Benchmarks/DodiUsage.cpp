// The meter's usage reader: the scanner's throughput, a refresh when nothing changed over 5,000 logs, and a
// refresh after a few lines were appended. DODI_BENCH_HOME may name a home folder with a large generated tree
// (Benchmarks/dodi-usage-side-by-side.sh makes one); without it a small tree is made here.

#include "Dodi/DodiUsageJSON.hpp"
#include "Dodi/DodiUsageReader.hpp"

#include "SmokeRun.hpp"
#include "TestSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

using namespace quillabode;
using quillabode::bench::fixtureSize;
namespace fs = std::filesystem;

namespace {

const Date now = *parseISO8601("2026-02-15T00:00:00Z");

// An assistant line shaped like the agent writes them, with a text block of the given length.
std::string assistantLine(std::mt19937& random, int blockLength) {
    const std::string id = "msg_01" + std::to_string(random());
    return R"({"parentUuid":"8d0c-4e1b","isSidechain":false,"userType":"external","cwd":"/home/dev/src/project",)"
           R"("sessionId":"6f1c-2a77","version":"2.1.12","gitBranch":"main","type":"assistant","uuid":"a1b2",)"
           R"("timestamp":"2026-01-09T10:00:00.123Z","requestId":"req_011C","message":{"id":")" +
           id +
           R"(","type":"message","role":"assistant","model":"claude-sonnet-4-20250514","content":[{"type":"text","text":")" +
           std::string(static_cast<std::size_t>(blockLength), 'x') +
           R"("}],"stop_reason":"end_turn","usage":{"input_tokens":3,"cache_creation_input_tokens":2285,)"
           R"("cache_read_input_tokens":22137,"cache_creation":{"ephemeral_5m_input_tokens":2285,)"
           R"("ephemeral_1h_input_tokens":0},"output_tokens":412,"service_tier":"standard"}}})"
           "\n";
}

std::string userLine(int padding) {
    return R"({"parentUuid":"8d0c","type":"user","timestamp":"2026-01-09T10:00:00.123Z","message":{"role":"user",)"
           R"("content":[{"type":"tool_result","tool_use_id":"toolu_1","content":")" +
           std::string(static_cast<std::size_t>(padding), 'x') + R"("}]}})" + "\n";
}

void append(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// A home with `files` logs in folders of ten.
struct SmallTree {
    testing::TemporaryFolder folder;
    std::vector<fs::path> logs;
    explicit SmallTree(int files) {
        std::mt19937 random(29);
        for (int i = 0; i < files; ++i) {
            const fs::path project = folder.path() / ".claude/projects" / ("-home-dev-p" + std::to_string(i / 10));
            fs::create_directories(project);
            logs.push_back(project / ("s" + std::to_string(i) + ".jsonl"));
            append(logs.back(), assistantLine(random, 300) + userLine(500));
        }
    }
};

fs::path benchHome() {
    const char* home = std::getenv("DODI_BENCH_HOME");
    return home && *home ? fs::path(home) : fs::path();
}

} // namespace

// Bytes a second through the scanner, over a realistic mix of assistant and long tool-result lines.
static void BM_DodiScannerThroughput(benchmark::State& state) {
    std::mt19937 random(1);
    std::string text;
    const std::size_t size = fixtureSize<std::size_t>(4 * 1'048'576, 65'536);
    while (text.size() < size)
        text += assistantLine(random, 900) + userLine(4'000);
    for (auto _ : state) {
        std::size_t at = 0;
        std::size_t complete = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            DodiUsageJSON::Stream line;
            line.accept(reinterpret_cast<const std::uint8_t*>(text.data() + at), end - at);
            complete += line.isComplete();
            at = end + 1;
        }
        benchmark::DoNotOptimize(complete);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DodiScannerThroughput)->Unit(benchmark::kMillisecond);

// The 60-second refresh when no log changed: no file opened, and no attribute read while the folders' watches
// report nothing (the look at everything every few minutes aside).
static void BM_DodiRefreshNothingChanged(benchmark::State& state) {
    SmallTree tree(static_cast<int>(state.range(0)));
    DodiUsageReader reader(tree.folder.path(), std::nullopt, DodiUsageCalendar(TimeZone::utc()));
    while (reader.refresh(now, DodiPreferences()).isLoading) {
    }
    const auto opened = reader.openCount();
    const auto reads = reader.discovery().attributeReads();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.refresh(now, DodiPreferences()));
    state.counters["files"] = static_cast<double>(state.range(0));
    state.counters["filesOpened"] = static_cast<double>(reader.openCount() - opened);
    state.counters["attributeReads"] = benchmark::Counter(
        static_cast<double>(reader.discovery().attributeReads() - reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DodiRefreshNothingChanged)->Arg(fixtureSize(5'000, 50))->Unit(benchmark::kMillisecond);

// The same without the folders' watches: one attribute read per file and refresh, which the system's calls
// alone make cost several milliseconds on some machines.
static void BM_DodiRefreshUnwatchedNothingChanged(benchmark::State& state) {
    SmallTree tree(static_cast<int>(state.range(0)));
    DodiUsageReader reader(tree.folder.path(), std::nullopt, DodiUsageCalendar(TimeZone::utc()));
    reader.discovery().watchesFolders = false;
    while (reader.refresh(now, DodiPreferences()).isLoading) {
    }
    const auto reads = reader.discovery().attributeReads();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.refresh(now, DodiPreferences()));
    state.counters["files"] = static_cast<double>(state.range(0));
    state.counters["attributeReads"] = benchmark::Counter(
        static_cast<double>(reader.discovery().attributeReads() - reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DodiRefreshUnwatchedNothingChanged)->Arg(fixtureSize(5'000, 50))->Unit(benchmark::kMillisecond);

// A refresh after three lines were appended to three logs; over DODI_BENCH_HOME's tree when given.
static void BM_DodiRefreshAfterThreeAppends(benchmark::State& state) {
    std::optional<SmallTree> tree;
    fs::path home = benchHome();
    std::vector<fs::path> logs;
    if (home.empty()) {
        const int files = fixtureSize(5'000, 50);
        tree.emplace(files);
        home = tree->folder.path();
        logs = {tree->logs[files / 500], tree->logs[files * 2 / 5], tree->logs[files - 1]};
    }
    DodiUsageReader reader(home, std::nullopt, DodiUsageCalendar(TimeZone::utc()));
    while (reader.refresh(now, DodiPreferences()).isLoading) {
    }
    if (logs.empty()) {
        // Three logs of the given tree: the newest, a middle one and the oldest. The lines appended are removed
        // again at the end, so the tree stays as generated.
        const auto files = reader.discoverClaude().files;
        logs = {files.front().path, files[files.size() / 2].path, files.back().path};
    }
    std::vector<std::uintmax_t> sizes;
    for (const auto& log : logs)
        sizes.push_back(fs::file_size(log));
    std::mt19937 random(3);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& log : logs)
            append(log, assistantLine(random, 200));
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.refresh(now, DodiPreferences()));
    }
    for (std::size_t i = 0; i < logs.size(); ++i)
        fs::resize_file(logs[i], sizes[i]);
    state.counters["files"] = static_cast<double>(reader.cursorCount());
}
BENCHMARK(BM_DodiRefreshAfterThreeAppends)->Unit(benchmark::kMillisecond);
