// The now-playing parser: a one-byte diff line while the known fields hold 6 MB of Base64 cover art
// (target: at most 15 ms a line), and the same with the cover changing at every line.

#include "Foundation/Base64.hpp"
#include "NowPlaying/NowPlayingParser.hpp"

#include "SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <random>

using namespace quillabode;

namespace {

// The seed is fixed, so each run gets the same cover. Base64 writes three bytes as four
// characters, hence encoded / 4 * 3: the smoke run's 65,536 characters come from 49,152 bytes, a
// multiple of three, so no padding is added.
std::string coverText() {
    std::mt19937 random(7);
    const std::size_t encoded = bench::fixtureSize<std::size_t>(6 * 1024 * 1024, 64 * 1024);
    std::string bytes(encoded / 4 * 3, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return Base64::encode(bytes);
}

std::string fullLine(const std::string& cover) {
    return R"({"type":"data","diff":false,"payload":{"title":"Song","artist":"Band","bundleIdentifier":"mpv",)"
           R"("playing":true,"artworkData":")" +
           cover + "\"}}";
}

void BM_ConsumeDiffBesideLargeCover(benchmark::State& state) {
    const std::string cover = coverText();
    NowPlayingParser parser;
    // The full line goes in before the timed loop, so the parser already holds the cover when the
    // first diff arrives.
    parser.consume(fullLine(cover));
    // The full line set playing to true, so starting with false and alternating makes each diff
    // flip the value rather than repeat it.
    const std::string diffs[2] = {R"({"type":"data","diff":true,"payload":{"playing":false}})",
                                  R"({"type":"data","diff":true,"payload":{"playing":true}})"};
    std::size_t index = 0;
    for (auto _ : state) {
        auto track = parser.consume(diffs[index++ % 2]);
        benchmark::DoNotOptimize(track);
    }
    state.SetLabel(bench::isSmokeRun() ? "64 kB Base64 cover (smoke run)" : "6 MB Base64 cover");
}
BENCHMARK(BM_ConsumeDiffBesideLargeCover)->Unit(benchmark::kMillisecond);

void BM_ConsumeNewCoverEveryLine(benchmark::State& state) {
    std::string cover = coverText();
    NowPlayingParser parser;
    std::size_t index = 0;
    for (auto _ : state) {
        cover[index % 64] = index % 2 ? 'A' : 'B';
        ++index;
        // Joining the line is timed as well, so the figure includes copying the whole cover into a
        // new string.
        auto track = parser.consume(fullLine(cover));
        benchmark::DoNotOptimize(track);
    }
}
BENCHMARK(BM_ConsumeNewCoverEveryLine)->Unit(benchmark::kMillisecond);

} // namespace
