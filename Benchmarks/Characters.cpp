#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Foundation/Paths.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode;

// Discovering and loading every bundled pack, as the list of characters does once at launch: manifests, and every
// pose decoded and kept redrawn with its alpha map. Target: under 150 ms.
static void BM_DiscoverBundledPacks(benchmark::State& state) {
    const auto resources = Companion::resourceFolder();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto packs = ManifestCharacter::discover(resources, CharacterBuildPolicy());
        count = packs.size();
        benchmark::DoNotOptimize(packs.data());
    }
    state.counters["packs"] = static_cast<double>(count);
}
BENCHMARK(BM_DiscoverBundledPacks)->Unit(benchmark::kMillisecond);

// The calendar assistant's own pack, loaded by path beside discovery.
static void BM_LoadCalendarAssistant(benchmark::State& state) {
    const auto resources = Companion::resourceFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(Companion::makeCustomerIntern(resources));
}
BENCHMARK(BM_LoadCalendarAssistant)->Unit(benchmark::kMillisecond);

// The click-through check asks a pack pose whether the pixel under the pointer is opaque.
// Target: under 50 ns.
static void BM_PackOpaqueQuery(benchmark::State& state) {
    const auto packs = ManifestCharacter::discover(Companion::resourceFolder(), CharacterBuildPolicy());
    if (packs.empty()) {
        state.SkipWithError("no bundled packs");
        return;
    }
    const ManifestCharacter& pack = *packs.front();
    double x = 0.1;
    for (auto _ : state) {
        x += 0.0137;
        if (x >= 1) x -= 1;
        benchmark::DoNotOptimize(pack.opaque("idle", Point{x, 1 - x}));
    }
}
BENCHMARK(BM_PackOpaqueQuery);

// The focus light's hit test with its outline ring: at most nine alpha bytes.
static void BM_SpriteArtworkOpaqueWithOutline(benchmark::State& state) {
    const SpriteArtwork artwork("zozed");
    double x = 0.1;
    for (auto _ : state) {
        x += 0.0137;
        if (x >= 1) x -= 1;
        benchmark::DoNotOptimize(artwork.opaque(x, 1 - x, true));
    }
}
BENCHMARK(BM_SpriteArtworkOpaqueWithOutline);
