#pragma once

#include "TestSupport.hpp"

#include "Characters/CharacterManifest.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/PNGCodec.hpp"
#include "Foundation/RGBAImage.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// A small pack written to a folder and loaded: a 20 × 30 canvas whose figure fills columns 5…14 and rows
/// 10…29 (from the top), the rest transparent; every pose has the same figure unless `columns` gives a pose
/// other first and last columns.
struct TestPack {
    static constexpr int width = 20;
    static constexpr int height = 30;

    static std::shared_ptr<const ManifestCharacter>
    make(const std::filesystem::path& folder, const std::string& id,
         const std::vector<CharacterManifest::Behaviour>& behaviours,
         const std::vector<std::string>& poses = {"idle", "blink"},
         const std::map<std::string, std::pair<int, int>>& columns = {}) {
        std::map<std::string, std::string> files;
        for (const auto& pose : poses)
            files[pose] = pose + ".png";
        const CharacterManifest manifest(id, "Tester " + id, "Testing role", files, {10, 14}, {10, 29}, {width, height},
                                         {0.4, 0.5, 0.6}, behaviours);
        const auto packFolder = folder / id;
        std::filesystem::create_directories(packFolder);
        writeText(packFolder / "manifest.json", encodeJson(manifest.toJson(), JsonStyle::prettySorted));
        for (const auto& pose : poses) {
            const auto found = columns.find(pose);
            const auto [first, last] = found != columns.end() ? found->second : std::pair{5, 14};
            RGBAImage image(width, height);
            for (int y = 10; y < height; ++y)
                for (int x = first; x <= last; ++x)
                    image.setPixel(x, y, RGBAPixel{30, 60, 90, 255});
            writeText(packFolder / (pose + ".png"), PNGCodec::encode(image));
        }
        return std::make_shared<const ManifestCharacter>(packFolder);
    }
};

} // namespace quillabode::testing
