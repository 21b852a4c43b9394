#pragma once

#include "Characters/CharacterManifest.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/PNGCodec.hpp"
#include "Foundation/RGBAImage.hpp"
#include "TestSupport.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// A transparent image with the listed pixels set to black at the given alpha.
inline RGBAImage imageWith(int width, int height, const std::vector<std::pair<int, int>>& pixels,
                           std::uint8_t alpha = 255) {
    RGBAImage image(width, height);
    for (const auto& [x, y] : pixels)
        image.setPixel(x, y, RGBAPixel::premultiplied(0, 0, 0, alpha));
    return image;
}

/// An image whose every pixel is opaque.
inline RGBAImage filled(int width, int height) {
    RGBAImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, RGBAPixel{40, 80, 120, 255});
    return image;
}

/// A valid manifest on a small canvas with one pose, "idle" → "idle.png".
inline CharacterManifest smallManifest(std::string id = "pack", std::int64_t width = 10, std::int64_t height = 10) {
    return CharacterManifest(std::move(id), "Pack", "Testing", {{"idle", "idle.png"}}, {0, 0}, {0, 0}, {width, height},
                             {0.5, 0.5, 0.5}, {CharacterManifest::Behaviour::idle});
}

inline void writeManifest(const std::filesystem::path& folder, const CharacterManifest& manifest) {
    // Plain writes: fixtures need no fsync.
    writeText(folder / "manifest.json", encodeJson(manifest.toJson(), JsonStyle::prettySorted));
}

inline void writeImage(const std::filesystem::path& path, const RGBAImage& image) {
    writeText(path, PNGCodec::encode(image));
}

/// A complete pack folder: the manifest and one image for each of its poses.
inline void writePack(const std::filesystem::path& folder, const CharacterManifest& manifest, const RGBAImage& image) {
    writeManifest(folder, manifest);
    for (const auto& [pose, path] : manifest.poses)
        writeImage(folder / path, image);
}

} // namespace quillabode::testing
