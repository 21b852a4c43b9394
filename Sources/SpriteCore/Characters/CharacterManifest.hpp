#pragma once

#include "Characters/ArtPixelGrid.hpp"
#include "Foundation/Json.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Why a manifest or a pack was refused. The description of a case is its name ("invalidCanvas").
enum class ManifestError { invalidManifest, invalidAsset, invalidCanvas, emptyArtwork, reservedID };
std::string_view toString(ManifestError error);

/// A thrown ManifestError.
class ManifestException : public std::exception {
public:
    explicit ManifestException(ManifestError error) : error_(error) {}
    ManifestError error() const { return error_; }
    const char* what() const noexcept override;

private:
    ManifestError error_;
};

/// A "manifest.json" that breaks the reading rules: a missing key or a value of the wrong type.
class ManifestReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The validated description of a character. Coordinates are art pixels from the canvas's top-left
/// corner, y downwards.
struct CharacterManifest {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Grid {
        std::int64_t width = 0;
        std::int64_t height = 0;
        /// The canvas as an ArtPixelGrid.
        ArtPixelGrid pixels() const {
            return ArtPixelGrid(Size{static_cast<double>(width), static_cast<double>(height)});
        }
        bool operator==(const Grid&) const = default;
    };
    struct Accent {
        double red = 0;
        double green = 0;
        double blue = 0;
        bool operator==(const Accent&) const = default;
    };
    enum class Behaviour { none, idle, blink, timer };

    std::string id;
    std::string name;
    std::string role;
    /// Pose name to image path, relative to the pack's folder.
    std::map<std::string, std::string> poses;
    Point face;
    Point ground;
    Grid grid;
    Accent accent;
    std::vector<Behaviour> behaviours;
    std::optional<std::int64_t> order;
    std::optional<double> scaleReferenceHeight;

    CharacterManifest() = default;
    /// The values as given, unchecked. Note the argument order: the reference height before the order.
    CharacterManifest(std::string id, std::string name, std::string role, std::map<std::string, std::string> poses,
                      Point face, Point ground, Grid grid, Accent accent, std::vector<Behaviour> behaviours,
                      std::optional<double> scaleReferenceHeight = std::nullopt,
                      std::optional<std::int64_t> order = std::nullopt);

    /// Reads the file format. Throws ManifestReadError; does not validate.
    static CharacterManifest fromJson(const Json& document);
    /// fromJson() of the text; text that is not JSON is a ManifestReadError too.
    static CharacterManifest fromJsonText(std::string_view text);
    /// The file format; an absent order or reference height is left out.
    Json toJson() const;

    /// Throws ManifestException at the first broken rule: invalidManifest for the manifest's own rules,
    /// invalidAsset for a bad pose path (checked last).
    void validate() const;

    bool uses(Behaviour behaviour) const;

    /// Display order: ordered before unordered, smaller order first, then by id.
    static bool precedes(const CharacterManifest& a, const CharacterManifest& b);

    bool operator==(const CharacterManifest&) const = default;
};

std::string_view toString(CharacterManifest::Behaviour behaviour);
std::optional<CharacterManifest::Behaviour> behaviourFromString(std::string_view raw);

} // namespace quillabode
