// The pointer pass that keeps every character panel's mouse flag in step with the pointer and its attached
// panels beside it: runs seven times a second and on every mouse movement anywhere on screen, so it must stay
// far below a frame. Measured over recording panels: this is our own work, without the window system.
#include "AppRig.hpp"
#include "TestPacks.hpp"

#include "App/AppController.hpp"
#include "App/PointerPass.hpp"
#include "Characters/ManifestCharacterController.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "VelvetPointerPassBenchmark";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

/// The focus light and three pack characters on screen, the last one focused with its quick actions open.
struct ThreeCharacters {
    AppRig rig;
    AppController* controller = nullptr;

    ThreeCharacters() {
        application();
        using Behaviour = CharacterManifest::Behaviour;
        for (const std::string id : {"clock", "verivu", "intern"})
            rig.neighbours.packSources[id] =
                TestPack::make(rig.folder / "packs", id, {Behaviour::idle, Behaviour::blink, Behaviour::timer},
                               {"idle", "blink", "active", "paused", "complete"});
        rig.defaults.setStringArray("collection.onScreen", {"clock", "verivu", "intern"});
        rig.defaults.setString("collection.activeCharacter", "intern");
        rig.defaults.setString("dedazud.clock.desktopAnchor", "{300, 100}");
        rig.defaults.setString("dedazud.verivu.desktopAnchor", "{700, 100}");
        rig.defaults.setString("dedazud.intern.desktopAnchor", "{1100, 100}");
        controller = &rig.launch();
        for (const std::string id : {"clock", "verivu", "intern"}) {
            // Quick actions of each character, as a click opens them.
            rig.neighbours.packs.at(id)->onClick();
        }
    }
};

} // namespace

// One pass with the pointer still: no panel's flag changes.
static void BM_PointerPassStill(benchmark::State& state) {
    ThreeCharacters characters;
    characters.rig.pointer.position = Point{20, 800};
    for (auto _ : state)
        characters.controller->pointerPass().update();
}
BENCHMARK(BM_PointerPassStill)->Unit(benchmark::kMicrosecond);

// One pass as the pointer crosses characters: flags flip on every other pass.
static void BM_PointerPassMoving(benchmark::State& state) {
    ThreeCharacters characters;
    const auto& clock = *characters.rig.neighbours.packs.at("clock");
    const Rect frame = clock.panel().frame();
    const Rect art = clock.layout().anchorRect();
    const Point overArt{frame.minX() + art.midX(), frame.minY() + art.midY()};
    const Point beside{frame.minX() + 2, frame.minY() + 2};
    bool over = false;
    for (auto _ : state) {
        over = !over;
        characters.rig.pointer.position = over ? overArt : beside;
        characters.controller->pointerPass().update();
    }
}
BENCHMARK(BM_PointerPassMoving)->Unit(benchmark::kMicrosecond);
