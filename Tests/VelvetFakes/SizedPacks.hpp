#pragma once

#include "AppRig.hpp"

#include "Characters/CharacterManifest.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/PNGCodec.hpp"
#include "Foundation/RGBAImage.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillabode::testing {

/// A pack of the proportions sizing cares about: a canvas of `width` × `height` art pixels whose figure fills
/// every column and the lowest `rows` rows.
inline std::shared_ptr<const ManifestCharacter> sizedPack(const std::filesystem::path& folder, const std::string& id,
                                                          int width, int height, int rows) {
    const CharacterManifest manifest(id, "Sized " + id, "Sizing", {{"idle", "idle.png"}, {"blink", "blink.png"}},
                                     {width / 2.0, height - rows / 2.0}, {width / 2.0, double(height - 1)},
                                     {width, height}, {0.4, 0.5, 0.6},
                                     {CharacterManifest::Behaviour::idle, CharacterManifest::Behaviour::blink});
    const auto packFolder = folder / id;
    std::filesystem::create_directories(packFolder);
    writeText(packFolder / "manifest.json", encodeJson(manifest.toJson(), JsonStyle::prettySorted));
    RGBAImage image(width, height);
    for (int y = height - rows; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, RGBAPixel{30, 60, 90, 255});
    for (const auto* pose : {"idle.png", "blink.png"})
        writeText(packFolder / pose, PNGCodec::encode(image));
    return std::make_shared<const ManifestCharacter>(packFolder);
}

/// The three pack characters of the rig ("clock", "intern", "verivu") on screen, each 0.8 × 1.2 points of
/// canvas per point of desktop height (a 16 × 24 canvas with 20 visible rows: at 320 points, panels of
/// 288 × 416), in a visible frame of 1440 × 875 points at backing scale 1.
inline AppController& launchThreePacks(AppRig& rig) {
    for (const auto* id : {"clock", "intern", "verivu"})
        rig.neighbours.packSources[id] = sizedPack(rig.folder.path() / "packs", id, 16, 24, 20);
    rig.defaults.setStringArray("collection.onScreen", {"clock", "intern", "verivu"});
    rig.defaults.setString("collection.activeCharacter", "clock");
    rig.defaults.setString("dedazud.clock.desktopAnchor", "{200, 300}");
    rig.defaults.setString("dedazud.intern.desktopAnchor", "{600, 300}");
    rig.defaults.setString("dedazud.verivu.desktopAnchor", "{1000, 300}");
    for (const auto* id : {"clock", "intern", "verivu"})
        rig.defaults.setNumber(std::string("dedazud.") + id + ".desktopHeight", 320);
    return rig.launch();
}

} // namespace quillabode::testing
