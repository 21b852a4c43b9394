#pragma once

#include "Characters/CharacterBuildPolicy.hpp"
#include "Characters/CharacterManifest.hpp"
#include "Characters/ManifestCharacterLayout.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/RGBAImage.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// A loaded character pack: its validated manifest, every pose redrawn at one pixel per art pixel, an
/// alpha map per pose for hit tests and the visible bounds over all poses. Loading checks the manifest, the
/// pose files' places and sizes and their pixels (art to see, not too tall); the redrawn art is kept only from
/// the first question about it, so that a character never shown holds none. Immutable to its readers, so any
/// thread may read it.
class ManifestCharacter {
public:
    /// A pixel counts as opaque when its alpha exceeds this.
    static constexpr std::uint8_t opaqueThreshold = 20;

    /// Loads the pack in `directory` from the given manifest. Throws ManifestException: the manifest's own
    /// rules, invalidAsset for a pose outside the folder or a file that does not decode, invalidCanvas for an
    /// image that does not fit the canvas or art that is too tall, emptyArtwork for a pose without an opaque
    /// pixel. A file damaged after loading surfaces at loadArt().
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
    /// Each pose redrawn at grid width × grid height (premultiplied RGBA). Empty when the art is broken.
    const std::map<std::string, RGBAImage, std::less<>>& images() const { return art().images; }
    /// The union of the opaque pixels of every pose, in art pixels, y upwards from the canvas's bottom.
    const Rect& visibleBounds() const { return art().visibleBounds; }

    /// Decodes the pose images unless done before. Throws what the art breaks now (a file changed since the
    /// pack was loaded): the errors of loading. The art's other readers log the same fault once, with the line
    /// "Quillabode skipped character pack %@: %@", and see a pack without art.
    void loadArt() const;
    /// Whether the pose images were decoded (or found broken) yet.
    bool artLoaded() const;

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
    struct Art {
        std::map<std::string, RGBAImage, std::less<>> images;
        Rect visibleBounds;
        std::map<std::string, std::vector<std::uint8_t>, std::less<>> alpha;
    };

    void check() const;
    /// Throws what the pose files' pixels break, keeping none of them.
    void checkPixels(const std::vector<std::filesystem::path>& files, bool checksCanvas) const;
    Art decode() const;
    const Art& art() const;

    CharacterManifest manifest_;
    std::filesystem::path directory_;
    /// Decoded once, by the first reader of any thread.
    mutable std::once_flag artOnce_;
    mutable Art art_;
    mutable std::exception_ptr artFault_;
    mutable std::atomic<bool> artDone_ = false;
};

} // namespace quillabode
