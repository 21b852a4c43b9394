/*
 * Checks the real art and manifests on disk against the ids, pose names, canvas sizes and pixel
 * areas that the code relies on. Packs are discovered from the resource folder under the default
 * policy, while built-in figures are decoded by image name through SpriteArtwork. The helpers
 * share one cached list of packs, and the pixel tests read colours from the decoded idle images.
 * One test also writes a picture of all the characters, and the last looks at the process-wide
 * list that Companion gives.
 */
#include "Characters/BuiltinCharacters.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Foundation/BuildInfo.hpp"
#include "Foundation/PNGCodec.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace quillabode;
namespace fs = std::filesystem;

// These tests read the real Resources folder, so the shipped art keeps to what the code expects.

namespace {

// Gives an empty path when no folder is found, so paths built from it become relative to the
// working directory and the lookups that follow fail. The first test asserts on the folder itself
// to name the cause.
fs::path resources() {
    const auto folder = Companion::resourceFolder();
    return folder ? *folder : fs::path();
}

// The packs are discovered on the first call and kept for the rest of the process, so the
// references that pack() hands out stay valid between tests. A change to the files during the run
// is not seen.
const std::vector<std::shared_ptr<const ManifestCharacter>>& bundledPacks() {
    static const auto packs = ManifestCharacter::discover(resources(), CharacterBuildPolicy());
    return packs;
}

// Throws for an unknown id because it has no reference to return. GoogleTest reports the exception
// as a failure of the calling test, with the missing id in the message.
const ManifestCharacter& pack(const std::string& id) {
    for (const auto& p : bundledPacks())
        if (p->manifest().id == id) return *p;
    throw std::runtime_error("no bundled pack " + id);
}

// Weighted brightness in whole numbers: the weights 3, 6 and 1 add up to 10, so the result keeps
// the 0 to 255 range of the channels. For (226, 226, 220) the sum is 678 + 1356 + 220 = 2254,
// which gives 225.
int luma(RGBAPixel p) { return (p.red * 3 + p.green * 6 + p.blue) / 10; }

/// The lowest row with an opaque pixel, counted from the top.
int lowestOpaqueRow(const RGBAImage& image) {
    // Scanning from the bottom lets the first hit end the search. An image with no pixel above the
    // threshold gives -1, so a caller that adds 1 gets 0.
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (image.alpha(x, y) > ManifestCharacter::opaqueThreshold) return y;
    return -1;
}

// Each of these names must exist as a PNG in two folders, so a new pose added here needs both
// files.
const std::vector<std::string> orlekPoses{"idle", "idle-blink",  "listen",      "talk",   "think",
                                          "wave", "eat-almonds", "eat-spinach", "brainy", "strong"};

} // namespace

TEST(BundledResources, EveryPackLoadsWithoutComplaint) {
    ASSERT_TRUE(Companion::resourceFolder()) << "QUILLABODE_RESOURCES is not set to the Resources folder";
    // The capture has to exist before discover runs, or complaints logged while the packs load
    // would be missed. For that reason the test discovers the packs afresh and does not use the
    // cached list.
    quillabode::testing::LogCapture log;
    const auto packs = ManifestCharacter::discover(resources(), CharacterBuildPolicy());
    std::set<std::string> ids;
    for (const auto& p : packs) {
        ids.insert(p->manifest().id);
        // Fewer images than poses would mean that a pose named in the manifest did not load.
        EXPECT_EQ(p->images().size(), p->manifest().poses.size()) << p->manifest().id;
    }
    EXPECT_EQ(ids, (std::set<std::string>{"clock", "devwatch", "dodi", "snake", "verivu", "zeredo"}));
    // The text after << is evaluated only when the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    // The calendar intern is not among the discovered ids above; it comes from its own factory
    // call and has to be checked separately.
    const Companion calendar = Companion::makeCustomerIntern(resources());
    ASSERT_TRUE(calendar.pack());
    EXPECT_EQ(calendar.manifest().id, "intern");
    EXPECT_EQ(calendar.pack()->directory(), fs::canonical(resources() / "characters" / "intern"));
}

TEST(BundledResources, EachAbilityFindsItsPoses) {
    const std::map<std::string, std::vector<std::string>> posesByAbility{
        {"clock", {"idle"}},
        {"verivu", {"idle", "write-1", "write-2", "nod", "stamp"}},
        {"zeredo",
         {"idle", "idle-breathe", "dance-1", "dance-2", "dance-3", "dance-4", "dance-5", "dance-6", "dance-7", "doze"}},
        {"dodi", {"idle"}},
        {"devwatch", {"idle", "busy", "hog", "idle-server", "idle-server-tap", "awake"}},
        {"snake", {"idle", "ready"}},
    };
    // Only the listed poses are required. A pack may hold more poses without failing, but renaming
    // one of these breaks the test.
    for (const auto& [id, poses] : posesByAbility)
        for (const auto& pose : poses)
            EXPECT_TRUE(pack(id).images().contains(pose)) << id << " lacks " << pose;
    const Companion calendar = Companion::makeCustomerIntern(resources());
    ASSERT_TRUE(calendar.pack());
    EXPECT_TRUE(calendar.pack()->images().contains("idle"));
}

TEST(BundledResources, EveryBuiltInImageDecodesOnItsGrid) {
    const std::map<std::string, Size> images{
        {"zozed", {120, 193}},
        {"cat", {133, 157}},
        {"cat-blink", {133, 157}},
        {"meditation", {90, 119}},
        {"vida-breathing", {90, 119}},
        {"vida-breathing-eyes-open", {90, 119}},
        {"vida-breathing-eyes-half-closed", {90, 119}},
        {"intern", {73, 116}},
    };
    // Canvas sizes are compared exactly, so redrawing an image at another size fails here. The
    // frames listed for one figure share a size, as with the three vida-breathing images at 90 by
    // 119.
    for (const auto& [name, canvas] : images) {
        const SpriteArtwork artwork(name, resources());
        ASSERT_TRUE(artwork.image()) << name;
        EXPECT_EQ(artwork.grid().canvas, canvas) << name;
        // A rectangle covering the whole unit square is taken as the sign that no visible art was
        // found. Art that really filled its canvas to every edge would fail as well.
        EXPECT_NE(artwork.normalizedOpaqueRect(), Rect(0, 0, 1, 1)) << name << " has no visible art";
    }
    const RGBAImage icon = PNGCodec::decode(resources() / "icon.png");
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_GE(icon.width(), 64);

    // The personal intern's poses, where its manifest names them and where its runtime looks.
    for (const auto& pose : orlekPoses)
        for (const fs::path& file : {resources() / "intern-sprites" / (pose + ".png"),
                                     resources() / "intern-sprites" / "intern-dedazud" / (pose + ".png")}) {
            const RGBAImage image = PNGCodec::decode(file);
            EXPECT_EQ(image.width(), 73) << file;
            EXPECT_EQ(image.height(), 116) << file;
        }
    // The manifest paths are relative to intern-sprites, and some carry a subfolder of their own,
    // as in intern-dedazud/idle-blink.png.
    for (const auto& [pose, path] : BuiltinCharacters::intern().poses)
        EXPECT_TRUE(fs::exists(resources() / "intern-sprites" / path)) << path;
}

TEST(BundledResources, EveryCharacterStandsOnItsGround) {
    struct Figure {
        std::string name;
        RGBAImage image;
        double ground;
    };
    // Packs and built-in characters load in different ways, so both are first reduced to a name,
    // an image and a ground height. One loop can then apply the same rule to all of them.
    std::vector<Figure> figures;
    for (const auto& p : bundledPacks())
        figures.push_back({p->manifest().id, p->images().at("idle"), p->manifest().ground.y});
    const Companion calendar = Companion::makeCustomerIntern(resources());
    figures.push_back({"intern", calendar.pack()->images().at("idle"), calendar.manifest().ground.y});
    figures.push_back({"zozed", *SpriteArtwork("zozed", resources()).image(), BuiltinCharacters::zozed().ground.y});
    figures.push_back(
        {"vida", *SpriteArtwork("vida-breathing", resources()).image(), BuiltinCharacters::vida().ground.y});
    figures.push_back(
        {"intern-orlek", *SpriteArtwork("intern", resources()).image(), BuiltinCharacters::intern().ground.y});
    figures.push_back({"zavo", *SpriteArtwork("cat", resources()).image(), BuiltinCharacters::zavo().ground.y});
    // The ground is the edge below the last opaque row, not the row itself. A figure whose lowest
    // opaque row is 149 needs a ground of 150. The comparison is exact, so a fractional ground
    // cannot pass.
    for (const Figure& figure : figures)
        EXPECT_EQ(lowestOpaqueRow(figure.image) + 1, figure.ground) << figure.name;
}

TEST(BundledResources, ArtLeavesRoomForWhatTheViewsDraw) {
    // Clock faces: paper all round the centre out to the hands' reach.
    const RGBAImage& tower = pack("clock").images().at("idle");
    for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{{79, 84}, {79, 110}, {79, 136}})
        for (int y = cy - 7; y <= cy + 7; ++y)
            for (int x = cx - 7; x <= cx + 7; ++x) {
                // Keeps the disc of radius 7 inside the square and skips its centre pixel. An
                // offset of (7, 0) has distance 7 and is checked; (5, 5) has about 7.07 and is
                // skipped.
                if ((x == cx && y == cy) || std::hypot(x - cx, y - cy) > 7) continue;
                EXPECT_GT(luma(tower.pixel(x, y)), 180) << "clock face pixel " << x << "," << y;
            }
    // The meter: a dark screen behind its light digits, a light gauge behind its dark needle.
    const RGBAImage& meter = pack("dodi").images().at("idle");
    // The upper bounds are exclusive: rows 65 to 78 and columns 50 to 84 must be dark.
    for (int y = 65; y < 79; ++y)
        for (int x = 50; x < 85; ++x)
            EXPECT_LT(luma(meter.pixel(x, y)), 80) << "screen " << x << "," << y;
    // These bounds are inclusive and equal the centre (67, 102) plus and minus 11, so the square
    // just holds the disc that is tested.
    for (int y = 91; y <= 113; ++y)
        for (int x = 56; x <= 78; ++x)
            if (std::hypot(x - 67, y - 102) <= 11) {
                EXPECT_GT(luma(meter.pixel(x, y)), 180) << "gauge " << x << "," << y;
            }
    // The ledger: a light label behind its dark blue count, in every pose.
    for (const auto& [pose, image] : pack("verivu").images())
        for (int y = 126; y < 137; ++y)
            for (int x = 88; x < 113; ++x)
                EXPECT_GT(luma(image.pixel(x, y)), 180) << pose << " " << x << "," << y;
    // The focus light: dark glass under the three lenses, a dark screen under the badge.
    const RGBAImage zozed = *SpriteArtwork("zozed", resources()).image();
    // One pixel stands for each lens, so this catches a lens that moved or turned light, not a
    // flaw elsewhere in the glass.
    for (int lampY : {68, 91, 114})
        EXPECT_LT(luma(zozed.pixel(56, lampY)), 100) << "lamp at " << lampY;
    for (int y = 21; y < 34; ++y)
        for (int x = 24; x < 95; ++x)
            EXPECT_LT(luma(zozed.pixel(x, y)), 100) << "badge " << x << "," << y;
}

TEST(BundledResources, BuildInfoGivesTheDefaultPolicy) {
    // Ties the shipped build-info.json to the defaults in code: if one changes without the other,
    // this fails.
    EXPECT_EQ(CharacterBuildPolicy(BuildInfo::load(resources() / "build-info.json")), CharacterBuildPolicy());
}

// Renders every character's idle pose, enlarged, into one picture under the build folder, so a person can
// look at the whole cast at once.
TEST(BundledResources, RendersTheCastForALook) {
    // Only zavo is switched on, since the other two flags are already true by default.
    CharacterBuildPolicy everyone;
    everyone.includeZavo = true;
    const auto list = Companion::makeAllCases(resources(), everyone, Companion::makeCustomerIntern(resources()));
    std::vector<RGBAImage> poses;
    for (const Companion& companion : list) {
        // A companion with a pack has its idle image decoded already. The others are loaded
        // through their preview file, whose name without the extension is the name SpriteArtwork
        // takes: zozed.png becomes zozed.
        if (companion.pack()) {
            poses.push_back(companion.pack()->images().at("idle"));
            continue;
        }
        const auto preview = companion.previewURL(resources());
        ASSERT_TRUE(preview) << companion.rawValue();
        const SpriteArtwork artwork(preview->stem().string(), resources());
        ASSERT_TRUE(artwork.image()) << companion.rawValue();
        poses.push_back(*artwork.image());
    }
    // The sheet must be measured before it is created. Every figure adds its scaled width and one
    // gap after it, and the first gap is on the left. A single 120 by 193 image gives 12 + 360 +
    // 12 = 384 wide and 579 + 24 = 603 high.
    constexpr int scale = 3, gap = 12;
    int width = gap, height = 0;
    for (const RGBAImage& image : poses) {
        width += image.width() * scale + gap;
        height = std::max(height, image.height() * scale);
    }
    height += 2 * gap;
    RGBAImage sheet(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Whole-number division groups pixels into tiles of 12, and the parity of the two tile
            // numbers alternates the shade. Transparent parts of the figures show this chequered
            // ground.
            const std::uint8_t shade = ((x / 12 + y / 12) % 2) ? 226 : 238;
            sheet.setPixel(x, y, RGBAPixel{shade, shade, static_cast<std::uint8_t>(shade - 6), 255});
        }
    int left = gap;
    for (const RGBAImage& image : poses) {
        // Feet on one line along the bottom.
        const int top = height - gap - image.height() * scale;
        for (int y = 0; y < image.height() * scale; ++y)
            for (int x = 0; x < image.width() * scale; ++x) {
                // Dividing by the scale repeats each source pixel as a 3 by 3 block: x values 0, 1
                // and 2 all read column 0. No blending takes place, so pixel edges stay sharp.
                const RGBAPixel p = image.pixel(x / scale, y / scale);
                if (p.alpha == 0) continue;
                const RGBAPixel under = sheet.pixel(left + x, top + y);
                // The formula takes the source colour as already multiplied by its alpha, so only
                // the background is scaled. With source 100, alpha 128 and background 238, 238 *
                // 127 / 255 is 118, and the result is 218.
                auto over = [&p](std::uint8_t source, std::uint8_t background) {
                    return static_cast<std::uint8_t>(source + background * (255 - p.alpha) / 255);
                };
                sheet.setPixel(
                    left + x, top + y,
                    RGBAPixel{over(p.red, under.red), over(p.green, under.green), over(p.blue, under.blue), 255});
            }
        left += image.width() * scale + gap;
    }
    // The picture goes below the working directory of the run, and the folder has to exist before
    // the PNG can be written.
    const fs::path artifact = fs::current_path() / "test-artifacts" / "characters-idle.png";
    fs::create_directories(artifact.parent_path());
    PNGCodec::write(artifact, sheet);
    std::cout << "cast rendered to " << artifact.string() << "\n";
    EXPECT_EQ(poses.size(), list.size());
}

TEST(BundledResources, TheProcessWideListOfCharacters) {
    std::vector<std::string> ids;
    for (const Companion& companion : Companion::allCases())
        ids.push_back(companion.rawValue());
    // The order is part of the check, and zavo is absent because the default policy leaves it out.
    EXPECT_EQ(ids, (std::vector<std::string>{"zozed", "vida", "clock", "verivu", "zeredo", "dodi", "intern",
                                             "intern-orlek", "devwatch", "snake"}));
    const auto calendar = Companion::fromRawValue("intern");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->manifest().role, "Calendar assistant");
    ASSERT_TRUE(calendar->pack());
    EXPECT_EQ(Companion::fromRawValue("intern-orlek")->manifest().name, "Intern Orlek");
    // The two interns differ in kind: intern is backed by a pack on disk, while intern-orlek is a
    // known companion without one.
    EXPECT_FALSE(Companion::fromRawValue("intern-orlek")->pack());
    // An excluded character cannot be reached by its raw value either, and an empty value gives no
    // companion.
    EXPECT_FALSE(Companion::fromRawValue("zavo"));
    EXPECT_FALSE(Companion::fromRawValue(""));
    EXPECT_EQ(Companion::fromRawValue("clock")->previewURL(),
              fs::canonical(resources() / "characters" / "clock") / "idle.png");
    EXPECT_EQ(Companion::meditation().previewURL(), resources() / "meditation.png");
}
