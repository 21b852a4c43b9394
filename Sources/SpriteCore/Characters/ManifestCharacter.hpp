#pragma once

#include "Characters/CharacterBuildPolicy.hpp"
#include "Characters/CharacterManifest.hpp"
#include "Characters/ManifestCharacterLayout.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/RGBAImage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// A loaded character pack: its validated manifest, every pose redrawn at one pixel per art pixel, an
/// alpha map per pose for hit tests and the visible bounds over all poses. Loaded whole or not at all and never
/// changed afterwards, so any thread may read it; whatever shows the character draws and tests this art and never
/// reads the files again.
class ManifestCharacter {
public:
    /// A pixel counts as opaque when its alpha exceeds this.
    static constexpr std::uint8_t opaqueThreshold = 20;

    /// Loads the pack in `directory` from the given manifest. Throws ManifestException: the manifest's own
    /// rules, invalidAsset for a pose outside the folder or a file that does not decode, invalidCanvas for an
    /// image that does not fit the canvas or art that is too tall, emptyArtwork for a pose without an opaque
    /// pixel.
    ManifestCharacter(CharacterManifest manifest, const std::filesystem::path& directory);

    /// Reads the folder's "manifest.json" and loads the pack from it. Throws as above, invalidAsset for a
    /// manifest that links out of the folder, FileError when it cannot be read and ManifestReadError when
    /// it breaks the reading rules.
    explicit ManifestCharacter(const std::filesystem::path& directory);

    ManifestCharacter(const ManifestCharacter&) = delete;
    ManifestCharacter& operator=(const ManifestCharacter&) = delete;

    const CharacterManifest& manifest() const { return manifest_; }
    /// The pack's folder with links resolved.
    const std::filesystem::path& directory() const { return directory_; }
    /// Each pose redrawn at grid width × grid height (premultiplied RGBA).
    const std::map<std::string, RGBAImage, std::less<>>& images() const { return images_; }
    /// The union of the opaque pixels of every pose, in art pixels, y upwards from the canvas's bottom.
    const Rect& visibleBounds() const { return visibleBounds_; }

    /// The manifest's reference height, else the height of the visible bounds; in art pixels.
    double scaleReferenceHeight() const;

    /// Whether the art pixel under a normalised point (x from the left, y from the bottom, each in
    /// [0, 1)) is opaque in the pose. False outside the art and for a pose without a map.
    bool opaque(std::string_view pose, Point normalized) const;

    /// The panel geometry for a desktop height in points at a backing scale.
    ManifestCharacterLayout layout(double visibleHeight, double backingScale, bool continuous) const;

    /// Every pack of the resource folder's "characters" that the policy admits and no built-in or earlier
    /// pack already claims, sorted by display order. A broken pack is skipped with the log line
    /// "Quillabode skipped character pack %@: %@". Never throws.
    static std::vector<std::shared_ptr<const ManifestCharacter>>
    discover(const std::optional<std::filesystem::path>& resources, const CharacterBuildPolicy& policy);

private:
    void load();

    CharacterManifest manifest_;
    std::filesystem::path directory_;
    std::map<std::string, RGBAImage, std::less<>> images_;
    Rect visibleBounds_;
    /// Per pose, grid width × grid height alpha bytes, the top row first.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> alpha_;
};

} // namespace quillabode
