/*
 * Checks the loading of one character pack and the questions asked of it afterwards. Loading
 * validates the manifest, resolves the files inside the pack folder, checks image sizes, decodes
 * each pose and redraws it at the canvas size, then measures the visible art. A failure at any of
 * these steps throws, so a constructed pack is complete. Images count rows from the top, while
 * visible bounds, opaque() and the layout measure from the bottom, so expected values convert
 * between the two.
 */
#include "Characters/BuiltinCharacters.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Foundation/AtomicFile.hpp"
#include "PackFixtures.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Gives the error that loading threw, or nothing if it succeeded. Other exception types, such as
// those for a missing or unreadable manifest file, pass through. The manifest is handed in
// directly, so manifest.json is not read on this path.
std::optional<ManifestError> loadFailure(const CharacterManifest& manifest, const fs::path& folder) {
    try {
        const ManifestCharacter pack(manifest, folder);
        return std::nullopt;
    } catch (const ManifestException& error) {
        return error.error();
    }
}

/// A PNG whose header reads well and whose pixel data stops a few bytes into its first IDAT chunk.
void writeDamagedImage(const fs::path& path, const RGBAImage& image) {
    writeImage(path, image);
    std::string bytes = readText(path);
    const auto data = bytes.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    // Keeps the four letters of the chunk name and six bytes of its data. The header before it
    // stays whole, so the size check passes and the failure comes from decoding.
    writeText(path, bytes.substr(0, data + 4 + 6));
}

// One way of spoiling a pose file and the error expected when the file is loaded afterwards.
struct DamagedArt {
    const char* name;
    std::function<void(const fs::path&)> write;
    ManifestError expected;
};

// Art whose header reads well but that cannot be shown.
std::vector<DamagedArt> damagedArt() {
    return {
        {"pixels cut short", [](const fs::path& at) { writeDamagedImage(at, filled(10, 10)); },
         ManifestError::invalidAsset},
        {"nothing opaque", [](const fs::path& at) { writeImage(at, RGBAImage(10, 10)); }, ManifestError::emptyArtwork},
    };
}

} // namespace

TEST(ManifestCharacter, LoadingKeepsEveryPoseRedrawnAtTheCanvasWithItsAlphaMap) {
    TemporaryFolder folder;
    CharacterManifest manifest = smallManifest();
    manifest.poses["wave"] = "wave.png";
    // The wave at twice the canvas: one image pixel per art pixel once redrawn.
    writeImage(folder / "idle.png", imageWith(10, 10, {{0, 0}}));
    // Both pixels lie in the 2 × 2 block that becomes art pixel (9, 9), the bottom-right corner,
    // opposite the idle pose's pixel.
    writeImage(folder / "wave.png", imageWith(20, 20, {{18, 18}, {19, 19}}));
    const ManifestCharacter pack(manifest, folder.path());
    ASSERT_EQ(pack.images().size(), 2u);
    for (const auto& [pose, image] : pack.images()) {
        EXPECT_EQ(image.width(), 10) << pose;
        EXPECT_EQ(image.height(), 10) << pose;
    }
    // Neither pose fills the canvas alone; the bounds span from the top-left pixel of one to the
    // bottom-right pixel of the other.
    EXPECT_EQ(pack.visibleBounds(), Rect(0, 0, 10, 10));
    // Points are fractions of the canvas with y from the bottom: 0.95 is the top row and 0.05 the
    // bottom one.
    EXPECT_TRUE(pack.opaque("idle", Point{0.05, 0.95}));
    EXPECT_FALSE(pack.opaque("idle", Point{0.95, 0.05}));
    EXPECT_TRUE(pack.opaque("wave", Point{0.95, 0.05}));
    EXPECT_FALSE(pack.opaque("wave", Point{0.05, 0.95}));
}

TEST(ManifestCharacter, ArtThatCannotBeShownFailsTheLoad) {
    for (const DamagedArt& c : damagedArt()) {
        TemporaryFolder folder;
        c.write(folder / "idle.png");
        LogCapture log;
        EXPECT_EQ(loadFailure(smallManifest(), folder.path()), c.expected) << c.name;
        // Loading throws; the skip line is discovery's to write.
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

// The pack must answer from memory once loaded. If it went back to the file, the changes below
// would alter the hit test or add log lines.
TEST(ManifestCharacter, WhatBecomesOfTheFilesAfterLoadingChangesNothingLoaded) {
    std::vector<DamagedArt> changes = damagedArt();
    // The expected error goes unread in this test, because nothing is loaded after the change.
    changes.push_back({"removed", [](const fs::path& at) { fs::remove(at); }, ManifestError::invalidAsset});
    for (const DamagedArt& c : changes) {
        TemporaryFolder folder;
        writeImage(folder / "idle.png", imageWith(10, 10, {{3, 4}}));
        LogCapture log;
        const ManifestCharacter loaded(smallManifest(), folder.path());
        c.write(folder / "idle.png");
        EXPECT_TRUE(loaded.opaque("idle", Point{0.35, 0.55})) << c.name;
        // Row 4 from the top of a 10-row canvas is row 10 - 1 - 4 = 5 from the bottom.
        EXPECT_EQ(loaded.visibleBounds(), Rect(3, 5, 1, 1)) << c.name;
        ASSERT_EQ(loaded.images().size(), 1u) << c.name;
        EXPECT_EQ(loaded.images().at("idle").alpha(3, 4), 255) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

// The image must be the canvas multiplied by one whole factor, the same for width and height.
// Otherwise an art pixel would not be a square block of image pixels.
TEST(ManifestCharacter, AcceptsWholeEqualMultiplesOfTheCanvas) {
    struct Case {
        const char* name;
        int width, height;
        std::optional<ManifestError> expected;
    };
    const Case cases[] = {
        {"the canvas itself", 10, 10, std::nullopt},
        {"twice in both directions", 20, 20, std::nullopt},
        {"three times", 30, 30, std::nullopt},
        {"twice the width, three times the height", 20, 30, ManifestError::invalidCanvas},
        {"a pixel smaller", 9, 10, ManifestError::invalidCanvas},
        {"not a whole multiple", 15, 15, ManifestError::invalidCanvas},
        {"half the canvas", 5, 5, ManifestError::invalidCanvas},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        writeImage(folder / "idle.png", filled(c.width, c.height));
        EXPECT_EQ(loadFailure(smallManifest(), folder.path()), c.expected) << c.name;
    }
}

TEST(ManifestCharacter, RedrawsAtOnePixelPerArtPixel) {
    TemporaryFolder folder;
    // At three times the canvas, art pixel (2, 1) is the 3 × 3 block at (6, 3).
    RGBAImage big(30, 30);
    // Nine pixels of one colour, which must come out as a single pixel of exactly that colour.
    for (int y = 3; y < 6; ++y)
        for (int x = 6; x < 9; ++x)
            big.setPixel(x, y, RGBAPixel{200, 10, 10, 255});
    writeImage(folder / "idle.png", big);
    const ManifestCharacter pack(smallManifest(), folder.path());
    const RGBAImage& idle = pack.images().at("idle");
    ASSERT_EQ(idle.width(), 10);
    ASSERT_EQ(idle.height(), 10);
    EXPECT_EQ(idle.pixel(2, 1), (RGBAPixel{200, 10, 10, 255}));
    // The neighbour stays fully transparent, so the redrawing does not blend across the edge of a
    // block.
    EXPECT_EQ(idle.pixel(3, 1).alpha, 0);
    EXPECT_EQ(pack.visibleBounds(), Rect(2, 8, 1, 1));
}

TEST(ManifestCharacter, OpaqueMeansAlphaAboveTwenty) {
    struct Case {
        const char* name;
        RGBAImage image;
        std::optional<ManifestError> expected;
    };
    const std::vector<Case> cases = {
        {"fully transparent", RGBAImage(10, 10), ManifestError::emptyArtwork},
        {"alpha never above 20", imageWith(10, 10, {{0, 0}, {5, 5}}, 20), ManifestError::emptyArtwork},
        {"one pixel of alpha 21", imageWith(10, 10, {{4, 4}}, 21), std::nullopt},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        writeImage(folder / "idle.png", c.image);
        EXPECT_EQ(loadFailure(smallManifest(), folder.path()), c.expected) << c.name;
    }

    TemporaryFolder folder;
    RGBAImage image = imageWith(10, 10, {{4, 4}}, 21);
    // Alpha 20 directly beside alpha 21 puts both sides of the threshold into one picture.
    image.setPixel(5, 4, RGBAPixel::premultiplied(0, 0, 0, 20));
    writeImage(folder / "idle.png", image);
    const ManifestCharacter pack(smallManifest(), folder.path());
    // Row 4 from the top is y 0.5...0.6 from the bottom.
    EXPECT_TRUE(pack.opaque("idle", Point{0.45, 0.55}));
    EXPECT_FALSE(pack.opaque("idle", Point{0.55, 0.55}));
    // The pixel of alpha 20 does not widen the bounds; hit testing and measuring share the same
    // threshold.
    EXPECT_EQ(pack.visibleBounds(), Rect(4, 5, 1, 1));
}

// The bounds cover the poses together, so the character's size and place do not depend on the pose
// shown.
TEST(ManifestCharacter, MeasuresVisibleBoundsOverAllPoses) {
    TemporaryFolder folder;
    writeImage(folder / "idle.png", imageWith(10, 10, {{0, 0}}));
    EXPECT_EQ(ManifestCharacter(smallManifest(), folder.path()).visibleBounds(), Rect(0, 9, 1, 1));

    CharacterManifest twoPoses = smallManifest();
    twoPoses.poses["wave"] = "wave.png";
    writeImage(folder / "wave.png", imageWith(10, 10, {{7, 6}, {8, 9}}));
    const ManifestCharacter pack(twoPoses, folder.path());
    // Columns 0 to 8 and rows 0 to 9 are touched, by the idle pixel at the top left and the wave's
    // pixels at (7, 6) and (8, 9).
    EXPECT_EQ(pack.visibleBounds(), Rect(0, 0, 9, 10));
    // The manifest sets no reference height, so the visible height over both poses is used.
    EXPECT_DOUBLE_EQ(pack.scaleReferenceHeight(), 10);
}

TEST(ManifestCharacter, RefusesArtThatIsTooTall) {
    {
        TemporaryFolder folder;
        writeImage(folder / "idle.png", filled(1, 601));
        EXPECT_EQ(loadFailure(smallManifest("tall", 1, 601), folder.path()), ManifestError::invalidCanvas);
    }
    {
        TemporaryFolder folder;
        // Exactly the limit, which is still allowed.
        writeImage(folder / "idle.png", filled(1, 600));
        EXPECT_EQ(loadFailure(smallManifest("tall", 1, 600), folder.path()), std::nullopt);
    }
    TemporaryFolder folder;
    CharacterManifest manifest = smallManifest("ref", 4, 130);
    writeImage(folder / "idle.png", imageWith(4, 130, [] {
                   std::vector<std::pair<int, int>> column;
                   // Rows 5 to 124 make 120 visible rows on a canvas of 130. The difference shows
                   // which of the two heights the reference is compared with.
                   for (int y = 5; y < 125; ++y)
                       column.emplace_back(1, y);
                   return column;
               }()));
    manifest.scaleReferenceHeight = 100;
    EXPECT_EQ(loadFailure(manifest, folder.path()), ManifestError::invalidCanvas);
    // Equal to the visible rows and below the canvas height, and accepted: the lower limit is the
    // art, not the canvas.
    manifest.scaleReferenceHeight = 120;
    EXPECT_EQ(loadFailure(manifest, folder.path()), std::nullopt);
    EXPECT_DOUBLE_EQ(ManifestCharacter(manifest, folder.path()).scaleReferenceHeight(), 120);
}

TEST(ManifestCharacter, RefusesFilesThatAreNotImages) {
    TemporaryFolder folder;
    writeText(folder / "idle.png", "GIF89a, or anything else that is not a PNG");
    EXPECT_EQ(loadFailure(smallManifest(), folder.path()), ManifestError::invalidAsset);
    // Missing file.
    TemporaryFolder empty;
    EXPECT_EQ(loadFailure(smallManifest(), empty.path()), ManifestError::invalidAsset);
    // A header claiming a huge multiple of the canvas fails cleanly without decoding.
    TemporaryFolder huge;
    fs::copy_file(fs::path(QUILLABODE_TEST_DATA) / "Foundation" / "png" / "huge-header.png", huge / "idle.png");
    // The same file gives two errors. On a 7 × 7 canvas its size passes as a whole multiple and it
    // fails later as an asset; on 9 × 9 the size check refuses it first.
    EXPECT_EQ(loadFailure(smallManifest("huge", 7, 7), huge.path()), ManifestError::invalidAsset);
    EXPECT_EQ(loadFailure(smallManifest("huge", 9, 9), huge.path()), ManifestError::invalidCanvas);
}

// The folder has no image at all, so reading images first would give invalidAsset. The order of 0
// has to be noticed before that.
TEST(ManifestCharacter, ValidatesBeforeReadingImages) {
    TemporaryFolder folder;
    CharacterManifest manifest = smallManifest();
    manifest.order = 0;
    EXPECT_EQ(loadFailure(manifest, folder.path()), ManifestError::invalidManifest);
}

// The files outside are valid, so each refusal is due to where the link leads and not to what it
// leads to.
TEST(ManifestCharacter, RefusesPathsThatEscapeThroughLinks) {
    TemporaryFolder outside;
    writeImage(outside / "idle.png", filled(10, 10));
    writeManifest(outside.path() / "elsewhere", smallManifest("elsewhere"));

    // A pose that links out of the pack.
    TemporaryFolder pose;
    fs::create_symlink(outside / "idle.png", pose / "idle.png");
    EXPECT_EQ(loadFailure(smallManifest(), pose.path()), ManifestError::invalidAsset);

    // A link that stays inside the pack is fine.
    TemporaryFolder inside;
    writeImage(inside / "real.png", filled(10, 10));
    // The rule concerns the resolved target, not links as such: this one ends inside the pack
    // folder.
    fs::create_symlink(inside / "real.png", inside / "idle.png");
    EXPECT_EQ(loadFailure(smallManifest(), inside.path()), std::nullopt);

    // A manifest that links out of the pack.
    TemporaryFolder manifestLink;
    // A good image inside the pack rules out the pose as the cause of the failure.
    writeImage(manifestLink / "idle.png", filled(10, 10));
    fs::create_symlink(outside.path() / "elsewhere" / "manifest.json", manifestLink / "manifest.json");
    try {
        // The constructor that takes just a folder is needed here, because it is the one that
        // reads manifest.json.
        ManifestCharacter pack(manifestLink.path());
        FAIL() << "loaded a manifest from outside its pack";
    } catch (const ManifestException& error) {
        EXPECT_EQ(error.error(), ManifestError::invalidAsset);
    }
}

TEST(ManifestCharacter, LoadsFromAFolder) {
    TemporaryFolder folder;
    writePack(folder.path(), smallManifest("folder"), filled(10, 10));
    const ManifestCharacter pack(folder.path());
    EXPECT_EQ(pack.manifest().id, "folder");
    EXPECT_EQ(pack.directory(), fs::canonical(folder.path()));

    TemporaryFolder missing;
    // Three exception types separate the stages: FileError when manifest.json is absent,
    // ManifestReadError when its content does not make a manifest, and ManifestException when the
    // manifest or its files break a rule.
    EXPECT_THROW(ManifestCharacter{missing.path()}, FileError);
    TemporaryFolder broken;
    writeText(broken / "manifest.json", R"({"id": "x"})");
    EXPECT_THROW(ManifestCharacter{broken.path()}, ManifestReadError);
}

TEST(ManifestCharacter, TheCalendarAssistantManifestTakesAnySize) {
    TemporaryFolder folder;
    // 50 × 50 is no multiple of 73 × 116. The built-in manifest is accepted all the same, and the
    // image is redrawn to the canvas size.
    writeImage(folder / "intern.png", filled(50, 50));
    const ManifestCharacter pack(BuiltinCharacters::customerIntern(), folder.path());
    EXPECT_EQ(pack.images().at("idle").width(), 73);
    EXPECT_EQ(pack.images().at("idle").height(), 116);
    // Any other manifest with the same grid is checked.
    CharacterManifest other = BuiltinCharacters::customerIntern();
    // One changed field is enough to lose the exception, so it depends on the whole manifest and
    // not on the id or the canvas.
    other.name = "Someone else";
    EXPECT_EQ(loadFailure(other, folder.path()), ManifestError::invalidCanvas);
}

TEST(ManifestCharacter, OpaqueTestAtTheEdges) {
    TemporaryFolder folder;
    // Three corners are opaque. The points just outside them would hit if they were clamped to the
    // canvas, so the false results below show that they are rejected instead.
    writeImage(folder / "idle.png", imageWith(10, 10, {{0, 9}, {0, 0}, {9, 0}}));
    const ManifestCharacter pack(smallManifest(), folder.path());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(pack.opaque("idle", Point{0, 0}));     // bottom-left
    EXPECT_TRUE(pack.opaque("idle", Point{0, 0.999})); // top-left
    EXPECT_TRUE(pack.opaque("idle", Point{0.999, 0.999}));
    // The range includes 0 and excludes 1 on both axes.
    EXPECT_FALSE(pack.opaque("idle", Point{1.0, 0.999}));
    EXPECT_FALSE(pack.opaque("idle", Point{0, 1.0}));
    EXPECT_FALSE(pack.opaque("idle", Point{-0.01, 0}));
    // NaN must be turned away before it is converted to a pixel index.
    EXPECT_FALSE(pack.opaque("idle", Point{nan, 0.5}));
    EXPECT_FALSE(pack.opaque("idle", Point{0.5, 0.5}));
    // A pose the pack does not have is reported as not opaque, without an exception.
    EXPECT_FALSE(pack.opaque("wave", Point{0, 0}));
}

TEST(ManifestCharacter, LaysOutThePanel) {
    TemporaryFolder folder;
    // 120 × 193 canvas whose art is 180 rows tall (rows 8...187 from the top) and 60 wide.
    std::vector<std::pair<int, int>> pixels;
    // One column gives the height of 180 rows; the single pixel at column 89 stretches the width
    // to 60, from 30 to 89.
    for (int y = 8; y < 188; ++y)
        pixels.emplace_back(30, y);
    pixels.emplace_back(89, 100);
    writeImage(folder / "idle.png", imageWith(120, 193, pixels));
    CharacterManifest manifest = smallManifest("tall", 120, 193);
    manifest.face = {60, 75.27};
    manifest.ground = {59.5, 186};
    const ManifestCharacter pack(manifest, folder.path());
    ASSERT_EQ(pack.visibleBounds(), Rect(30, 5, 60, 180));

    // 360 points over 180 visible rows give 2 points per art pixel. The canvas becomes 240 × 386,
    // and 16 points on each side make the panel 272 × 418.
    const ManifestCharacterLayout layout = pack.layout(360, 2, true);
    EXPECT_DOUBLE_EQ(layout.unit, 2);
    EXPECT_EQ(layout.artwork, Rect(16, 16, 240, 386));
    EXPECT_EQ(layout.size, (Size{272, 418}));
    // x is 16 + 2 × 30 = 76 and y is 16 + 2 × 5 = 26.
    EXPECT_EQ(layout.visible, Rect(76, 26, 120, 360));
    // x is 16 + 2 × 59.5 = 135. The manifest counts y from the top, so it is turned round here: 16
    // + 2 × (193 - 186) = 30.
    EXPECT_EQ(layout.ground, (Point{135, 30}));
    EXPECT_NEAR(layout.face.y, 16 + 2 * (193 - 75.27), 1e-9);
    // As wide and tall as the visible art, but centred on the ground point and standing on it: 135
    // - 120 / 2 = 75. That differs by one point from the visible rectangle's own x.
    EXPECT_EQ(layout.anchorRect(), Rect(75, 30, 120, 360));

    // Clamping and snapping of the desktop height (the visible art is 180 rows).
    auto visibleHeight = [&pack](double height, double scale, bool continuous) {
        const auto l = pack.layout(height, scale, continuous);
        return l.unit * 180;
    };
    EXPECT_DOUBLE_EQ(visibleHeight(1000, 1, true), 600);
    // The continuous mode keeps a height below 140, while the snapping mode on the next line
    // raises it. The upper limit of 600 holds in the continuous mode too.
    EXPECT_DOUBLE_EQ(visibleHeight(50, 1, true), 50);
    EXPECT_DOUBLE_EQ(visibleHeight(50, 1, false), 140); // 140 is nearer than the crisp 180
    // A height that is not finite is replaced by 320, not by the upper limit.
    EXPECT_DOUBLE_EQ(visibleHeight(std::numeric_limits<double>::infinity(), 2, true), 320);
    EXPECT_DOUBLE_EQ(visibleHeight(std::numeric_limits<double>::quiet_NaN(), 2, false),
                     360); // 320, snapped to 4 device pixels
    // A scale of zero or NaN cannot be used for snapping and is treated as 1.
    EXPECT_EQ(pack.layout(300, 0, false), pack.layout(300, 1, false));
    EXPECT_EQ(pack.layout(300, std::numeric_limits<double>::quiet_NaN(), false), pack.layout(300, 1, false));
}
