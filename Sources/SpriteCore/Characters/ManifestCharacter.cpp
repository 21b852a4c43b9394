/*
 * Loads character packs from disk and answers hit tests and panel geometry from the loaded art. A
 * constructor resolves the folder and runs load, which validates the manifest, checks and decodes
 * each pose image, redraws it to the grid, and fills the images, alpha maps and joint bounds that
 * opaque and layout read later. A failure at any of these steps throws out of the constructor, so
 * no half-loaded pack exists. discover runs this over a resource folder and turns a pack's failure
 * into a log line.
 */
#include "Characters/ManifestCharacter.hpp"

#include "Characters/BuiltinCharacters.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/PNGCodec.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <sys/stat.h>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(ManifestError error) { throw ManifestException(error); }

/// A folder with its links resolved; the part that does not exist yet is kept as written.
fs::path resolvedFolder(const fs::path& folder) {
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error) absolute = folder;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

/// An existing file with every link resolved; nullopt when it cannot be resolved.
std::optional<fs::path> resolvedFile(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

/// A pose file named in a resolved folder, resolved. A plain name that is not a link is already resolved: one
/// lstat rather than resolving every component of the folder's path again, for each pose of each pack at launch.
std::optional<fs::path> resolvedAsset(const fs::path& folder, const fs::path& relative) {
    // A name with a folder part, such as "a/b.png", differs from its filename and takes the full
    // resolution below, as do links, because lstat reports the link itself and not its target.
    if (relative == relative.filename() && relative != "." && relative != "..") {
        fs::path candidate = folder / relative;
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
    }
    return resolvedFile(folder / relative);
}

/// Whether a resolved path lies inside a resolved folder: it must begin with the folder's path and "/".
bool isInside(const fs::path& path, const fs::path& folder) {
    // The comparison is on text, so both paths must be resolved beforehand. The added "/" keeps
    // "/packs/catalog/x" from counting as inside "/packs/cat"; the folder itself does not count as
    // inside either.
    std::string prefix = folder.native();
    if (!prefix.ends_with('/')) prefix.push_back('/');
    return path.native().starts_with(prefix);
}

CharacterManifest readManifestIn(const fs::path& directory) {
    const fs::path base = resolvedFolder(directory);
    std::error_code error;
    fs::path manifestPath = fs::canonical(base / "manifest.json", error);
    if (error) throw FileError("Could not read " + (base / "manifest.json").string() + ": " + error.message(), error);
    // Tested after links are resolved and before the file is read, so a manifest.json linking out
    // of the folder is refused unread.
    if (!isInside(manifestPath, base)) refuse(ManifestError::invalidAsset);
    auto text = readWholeFile(manifestPath, error);
    if (!text) throw FileError("Could not read " + manifestPath.string() + ": " + error.message(), error);
    return CharacterManifest::fromJsonText(*text);
}

// An image fits when it is the canvas enlarged by one whole factor on both sides. For a 64 × 64
// canvas, 128 × 128 fits; 96 × 96 is no multiple, and 128 × 64 gives factors 2 and 1. Canvas sides
// must not be zero, as they are divisors here.
bool fitsCanvas(std::int64_t width, std::int64_t height, std::int64_t canvasWidth, std::int64_t canvasHeight) {
    if (width < canvasWidth || height < canvasHeight) return false;
    if (width % canvasWidth != 0 || height % canvasHeight != 0) return false;
    return width / canvasWidth == height / canvasHeight;
}

std::string describe(const std::exception& error) { return error.what(); }

} // namespace

ManifestCharacter::ManifestCharacter(CharacterManifest manifest, const fs::path& directory)
    : manifest_(std::move(manifest)), directory_(resolvedFolder(directory)) {
    load();
}

// The manifest is read and parsed before the other constructor resolves the folder and loads the
// poses.
ManifestCharacter::ManifestCharacter(const fs::path& directory)
    : ManifestCharacter(readManifestIn(directory), directory) {}

void ManifestCharacter::load() {
    // Comes first because the rest of the loading relies on the grid, the poses and the reference
    // height from the manifest.
    manifest_.validate();
    const std::int64_t w = manifest_.grid.width;
    const std::int64_t h = manifest_.grid.height;
    // The calendar assistant's built-in manifest takes its single image at any size.
    const bool checksCanvas = !(manifest_ == BuiltinCharacters::customerIntern());

    std::optional<Rect> bounds;
    for (const auto& [pose, relativePath] : manifest_.poses) {
        const auto file = resolvedAsset(directory_, relativePath);
        if (!file || !isInside(*file, directory_)) refuse(ManifestError::invalidAsset);
        // The declared size first: an image that cannot fit is refused before any pixel is inflated.
        PNGHeader header;
        try {
            header = PNGCodec::readHeader(*file);
        } catch (const std::exception&) {
            // Whatever the codec throws becomes a ManifestException, so callers need not know its
            // own error types.
            refuse(ManifestError::invalidAsset);
        }
        if (checksCanvas && !fitsCanvas(header.width, header.height, w, h)) refuse(ManifestError::invalidCanvas);

        RGBAImage decoded;
        try {
            decoded = PNGCodec::decode(*file);
        } catch (const std::exception&) {
            refuse(ManifestError::invalidAsset);
        }
        // Checked again: the file may have changed since its header was read.
        if (checksCanvas && !fitsCanvas(decoded.width(), decoded.height(), w, h)) refuse(ManifestError::invalidCanvas);

        RGBAImage redrawn = decoded.resampledNearest(static_cast<int>(w), static_cast<int>(h));
        if (redrawn.isEmpty()) refuse(ManifestError::invalidCanvas);
        // Taken while the image is still here: redrawn is moved into images_ at the end of the
        // pass.
        std::vector<std::uint8_t> alpha = redrawn.alphaMap();

        // Starts as an inverted, empty range, so the first opaque pixel sets all four limits; a
        // maxRow still at -1 after the scan means that no pixel was opaque.
        std::int64_t minColumn = w, maxColumn = -1, minRow = h, maxRow = -1;
        for (std::int64_t row = 0; row < h; ++row) {
            const std::uint8_t* line = alpha.data() + row * w;
            for (std::int64_t column = 0; column < w; ++column) {
                if (line[column] <= opaqueThreshold) continue;
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
        if (maxRow < 0) refuse(ManifestError::emptyArtwork);
        // Rows count down from the top; the bounds count y up from the bottom.
        const Rect poseBounds(static_cast<double>(minColumn), static_cast<double>(h - 1 - maxRow),
                              static_cast<double>(maxColumn - minColumn + 1), static_cast<double>(maxRow - minRow + 1));
        // Grows to the union over the poses seen so far, which keeps one scale and position for
        // the character whichever pose is shown.
        bounds = bounds ? bounds->unionWith(poseBounds) : poseBounds;

        images_.emplace(pose, std::move(redrawn));
        alpha_.emplace(pose, std::move(alpha));
    }
    visibleBounds_ = bounds.value_or(Rect());
    // Tests the union, not single poses: art at heights 0 to 400 in one pose and 300 to 700 in
    // another spans 700 and is refused.
    if (visibleBounds_.height() > 600) refuse(ManifestError::invalidCanvas);
    // layout scales by the reference height, so art taller than it would be drawn higher than the
    // height asked for.
    if (manifest_.scaleReferenceHeight && visibleBounds_.height() > *manifest_.scaleReferenceHeight)
        refuse(ManifestError::invalidCanvas);
}

double ManifestCharacter::scaleReferenceHeight() const {
    if (manifest_.scaleReferenceHeight) return *manifest_.scaleReferenceHeight;
    return visibleBounds_.height();
}

bool ManifestCharacter::opaque(std::string_view pose, Point normalized) const {
    // Written as a negated "inside" test so that a not-a-number coordinate, which fails every
    // comparison, is rejected before the casts below.
    if (!(normalized.x >= 0 && normalized.x < 1 && normalized.y >= 0 && normalized.y < 1)) return false;
    const auto found = alpha_.find(pose);
    if (found == alpha_.end()) return false;
    const auto w = manifest_.grid.width;
    const auto h = manifest_.grid.height;
    // Flips y, since the map stores the top row first. With 64 rows, y = 0.5 gives row 32, while y
    // = 0 gives 64, one past the end, which the minimum pulls back to the bottom row 63.
    const auto row = std::min(static_cast<std::int64_t>((1 - normalized.y) * static_cast<double>(h)), h - 1);
    const auto column = std::min(static_cast<std::int64_t>(normalized.x * static_cast<double>(w)), w - 1);
    return found->second[static_cast<std::size_t>(row * w + column)] > opaqueThreshold;
}

// Finds the points per art pixel, then scales the canvas, bounds, face and ground by it and shifts
// each by the panel border. The requested height applies to the reference height: with a 64-pixel
// canvas, a reference of 40 and a final target of 320, the fraction is 0.625 and the unit 320 / 40
// = 8, so art only 30 pixels high is drawn 240 points high.
ManifestCharacterLayout ManifestCharacter::layout(double visibleHeight, double backingScale, bool continuous) const {
    const double canvasWidth = static_cast<double>(manifest_.grid.width);
    const double canvasHeight = static_cast<double>(manifest_.grid.height);
    const double fraction = ArtPixelGrid::sanitizedFraction(scaleReferenceHeight() / canvasHeight);
    const double scale = ArtPixelGrid::sanitizedScale(backingScale);

    // Kept when the requested height is not finite, as clamp cannot repair a not-a-number value.
    double target = 320;
    if (std::isfinite(visibleHeight)) target = std::clamp(visibleHeight, continuous ? 1.0 : 140.0, 600.0);
    // A continuous layout skips this snap and may go down to 1 point, so its height follows the
    // request smoothly and its unit can be any fraction.
    if (!continuous) target = manifest_.grid.pixels().snappedVisibleHeight(target, fraction, scale);

    ManifestCharacterLayout layout;
    layout.unit = target / (fraction * canvasHeight);
    const double u = layout.unit;
    const double border = DesktopLayout::panelBorder;
    layout.artwork = Rect(border, border, u * canvasWidth, u * canvasHeight);
    layout.size = Size{layout.artwork.width() + 2 * border, layout.artwork.height() + 2 * border};
    const Rect& bounds = visibleBounds_;
    layout.visible =
        Rect(border + u * bounds.minX(), border + u * bounds.minY(), u * bounds.width(), u * bounds.height());
    // Manifest points count y down from the top of the canvas, the panel counts it up, hence the
    // subtraction for face and ground.
    layout.face = Point{border + u * manifest_.face.x, border + u * (canvasHeight - manifest_.face.y)};
    layout.ground = Point{border + u * manifest_.ground.x, border + u * (canvasHeight - manifest_.ground.y)};
    return layout;
}

std::vector<std::shared_ptr<const ManifestCharacter>>
ManifestCharacter::discover(const std::optional<fs::path>& resources, const CharacterBuildPolicy& policy) {
    std::vector<std::shared_ptr<const ManifestCharacter>> packs;
    if (!resources) return packs;
    std::error_code error;
    const fs::path root = fs::canonical(*resources / "characters", error);
    if (error) return packs;

    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // A listing that broke off midway is dropped whole and not used in part.
    if (error) return {};
    // Directory iteration has no defined order. Sorting by file name settles which of two packs
    // with the same id wins: the earlier name.
    std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });

    std::set<std::string, std::less<>> taken;
    for (const CharacterManifest& builtin : BuiltinCharacters::all())
        taken.insert(builtin.id);

    for (const fs::path& entry : entries) {
        try {
            const fs::path packFolder = resolvedFolder(entry);
            const fs::path manifestPath = resolvedFolder(packFolder / "manifest.json");
            // Both the pack folder and its manifest may be links, but neither may lead out of the
            // folder that holds it.
            if (!isInside(packFolder, root) || !isInside(manifestPath, packFolder)) refuse(ManifestError::invalidAsset);
            // The manifest alone is read first, so a pack that the policy leaves out or whose id
            // is taken is passed over without decoding images and without a log line.
            const CharacterManifest manifest = readManifestIn(entry);
            if (!policy.includes(manifest.id) || taken.contains(manifest.id)) continue;
            auto pack = std::make_shared<const ManifestCharacter>(entry);
            // Claimed only after the pack has loaded, so a broken pack does not block a later one
            // with the same id.
            taken.insert(pack->manifest().id);
            packs.push_back(std::move(pack));
        } catch (const std::exception& failure) {
            Log::error(Log::format("Quillabode skipped character pack %@: %@",
                                   {entry.filename().string(), describe(failure)}));
        }
    }
    // Changes from file name order to display order; being stable, it leaves packs that tie in
    // file name order.
    std::stable_sort(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
        return CharacterManifest::precedes(a->manifest(), b->manifest());
    });
    return packs;
}

} // namespace quillabode
