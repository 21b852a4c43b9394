/*
 * Checks how characters from built-in manifests and from pack folders become one list of
 * companions, and how an entry is identified and pictured. Tests that need packs write them under
 * "characters" in a temporary resources folder and pass that folder's path on. The calendar
 * assistant is made first, by makeCustomerIntern, and then handed to makeAllCases, where the
 * policy decides whether it is listed. Whether a companion holds a pack decides where its picture
 * comes from.
 */
#include "Characters/BuiltinCharacters.hpp"
#include "Characters/Companion.hpp"
#include "PackFixtures.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the list and any duplicates, so one comparison checks membership, sorting and
// uniqueness together.
std::vector<std::string> ids(const std::vector<Companion>& list) {
    std::vector<std::string> result;
    for (const auto& companion : list)
        result.push_back(companion.rawValue());
    return result;
}

// Differs from the built-in manifest in its id (when another is passed) and in its idle file,
// "idle.png" instead of "intern.png". That makes a manifest loaded from a pack distinguishable
// from the built-in one even when the id is the same.
CharacterManifest internPackManifest(std::string id) {
    CharacterManifest manifest = BuiltinCharacters::customerIntern();
    manifest.id = std::move(id);
    manifest.poses = {{"idle", "idle.png"}};
    return manifest;
}

} // namespace

TEST(Companion, BuiltInsCarryTheirIDs) {
    EXPECT_EQ(Companion::signal().rawValue(), "zozed");
    EXPECT_EQ(Companion::cat().rawValue(), "zavo");
    EXPECT_EQ(Companion::meditation().rawValue(), "vida");
    EXPECT_EQ(Companion::intern().rawValue(), "intern-orlek");
    EXPECT_EQ(Companion::customerIntern().rawValue(), "intern");
    EXPECT_FALSE(Companion::signal().pack());
}

// Entries sort by order first and by id within the same order; those without an order come last,
// again by id. "first" and "zozed" share order 1, so the id decides between them.
TEST(Companion, ListsBuiltInsAndPacksInDisplayOrder) {
    TemporaryFolder resources;
    auto pack = [&](const std::string& id, std::optional<std::int64_t> order) {
        CharacterManifest manifest = smallManifest(id);
        manifest.order = order;
        writePack(resources / "characters" / id, manifest, filled(10, 10));
    };
    // The smallest id of the list, yet expected near the end: a missing order weighs more than the
    // id.
    pack("aardvark", std::nullopt);
    pack("clock", 3);
    pack("snake", std::nullopt);
    pack("dodi", 7);  // equal to the interns' order: sorted by id among them
    pack("first", 1); // equal to the focus light's order
    // Art with nothing to see offers no character.
    writePack(resources / "characters" / "ghost", smallManifest("ghost"), RGBAImage(10, 10));

    // The folder has neither an "intern" pack nor an "intern.png", so this entry has no pack. It
    // must still be listed.
    const Companion customer = Companion::makeCustomerIntern(resources.path());
    const auto list = Companion::makeAllCases(resources.path(), CharacterBuildPolicy(), customer);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"first", "zozed", "vida", "clock", "dodi", "intern", "intern-orlek",
                                                   "aardvark", "snake"}));
    // Stops the test here if the entry has no pack, because the next line dereferences it.
    ASSERT_TRUE(list[3].pack());
    EXPECT_EQ(list[3].pack()->manifest().id, "clock");

    // Switching both interns off must leave the other entries and their order untouched. The
    // customer companion is still passed in, so it is the policy that keeps it out.
    CharacterBuildPolicy narrow;
    narrow.includeIntern = false;
    narrow.includeCustomerIntern = false;
    EXPECT_EQ(ids(Companion::makeAllCases(resources.path(), narrow, customer)),
              (std::vector<std::string>{"first", "zozed", "vida", "clock", "dodi", "aardvark", "snake"}));
    CharacterBuildPolicy everything;
    everything.includeZavo = true;
    // Without a resources folder there are no packs to find, which leaves the built-ins. "zavo"
    // appears here because the policy asks for it; the default policy leaves it out.
    const auto withZavo = ids(Companion::makeAllCases(std::nullopt, everything, customer));
    EXPECT_EQ(withZavo, (std::vector<std::string>{"zozed", "vida", "intern", "intern-orlek", "zavo"}));
}

TEST(Companion, FindsByID) {
    const auto list = Companion::makeAllCases(std::nullopt, CharacterBuildPolicy(), Companion::customerIntern());
    const auto calendar = Companion::find(list, "intern");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->manifest().role, "Calendar assistant");
    EXPECT_EQ(Companion::find(list, "intern-orlek")->manifest().name, "Intern Orlek");
    // A lookup that matches nothing gives an empty result. "zavo" is a real built-in id, but the
    // default policy kept it out of this list, and find looks no further than the list it is
    // given.
    EXPECT_FALSE(Companion::find(list, ""));
    EXPECT_FALSE(Companion::find(list, "zavo"));
    EXPECT_FALSE(Companion::find(list, "nobody"));
}

// The two companions differ in name and in pack folder and share just the id. They must compare
// equal and hash alike, or an unordered_set could hold the same character twice.
TEST(Companion, EqualityAndHashGoByID) {
    TemporaryFolder folder;
    writePack(folder / "a", smallManifest("same"), filled(10, 10));
    CharacterManifest other = smallManifest("same");
    other.name = "Another name";
    writePack(folder / "b", other, filled(10, 10));
    const Companion a(smallManifest("same"), std::make_shared<const ManifestCharacter>(folder / "a"));
    const Companion b(other, std::make_shared<const ManifestCharacter>(folder / "b"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Companion>{}(a), std::hash<Companion>{}(b));
    EXPECT_NE(a, Companion::signal());
    // Three companions go in and two stay, since a and b count as one.
    const std::unordered_set<Companion> set{a, b, Companion::signal()};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Companion, TheCalendarAssistantPrefersItsPack) {
    TemporaryFolder resources;
    // The 73 × 116 image matches the manifest's canvas. This manifest is not equal to the built-in
    // one, so its image size is checked like that of any other pack.
    writePack(resources / "characters" / "intern", internPackManifest("intern"), filled(73, 116));
    const Companion fromPack = Companion::makeCustomerIntern(resources.path());
    ASSERT_TRUE(fromPack.pack());
    EXPECT_EQ(fromPack.manifest(), internPackManifest("intern"));
    EXPECT_EQ(fromPack.pack()->directory(), fs::canonical(resources / "characters" / "intern"));
}

TEST(Companion, TheCalendarAssistantFallsBackToItsBuiltInManifest) {
    // A pack with another id is not used; the built-in manifest loads "intern.png" from the folder.
    TemporaryFolder resources;
    writePack(resources / "characters" / "intern", internPackManifest("impostor"), filled(73, 116));
    // Twice the 73 × 116 canvas in both directions.
    writeImage(resources / "intern.png", filled(146, 232));
    const Companion fallback = Companion::makeCustomerIntern(resources.path());
    EXPECT_EQ(fallback.manifest(), BuiltinCharacters::customerIntern());
    ASSERT_TRUE(fallback.pack());
    // The directory tells which source was used: the resources folder itself, not
    // characters/intern below it.
    EXPECT_EQ(fallback.pack()->directory(), fs::canonical(resources.path()));

    // Nothing loads at all: listed without a pack.
    TemporaryFolder empty;
    const Companion bare = Companion::makeCustomerIntern(empty.path());
    EXPECT_EQ(bare.manifest(), BuiltinCharacters::customerIntern());
    EXPECT_FALSE(bare.pack());
    EXPECT_FALSE(Companion::makeCustomerIntern(std::nullopt).pack());
    // The preview path is formed even though the folder is empty, so a caller cannot take it as
    // proof that the file exists.
    EXPECT_EQ(bare.previewURL(empty.path()), empty / "intern.png");
}

TEST(Companion, PreviewPictures) {
    const fs::path resources = "/opt/quillabode/Resources";
    EXPECT_EQ(Companion::signal().previewURL(resources), resources / "zozed.png");
    // The file name is not the id: this companion's id is "zavo", its picture "cat.png".
    EXPECT_EQ(Companion::cat().previewURL(resources), resources / "cat.png");
    EXPECT_EQ(Companion::meditation().previewURL(resources), resources / "meditation.png");
    EXPECT_EQ(Companion::intern().previewURL(resources), resources / "intern.png");
    EXPECT_FALSE(Companion::signal().previewURL(std::nullopt));

    // Of the doubled extension one is dropped and none is added again, so "odd.png.png" leads to
    // "odd.png".
    CharacterManifest doubled = smallManifest("odd");
    doubled.poses["idle"] = "odd.png.png";
    EXPECT_EQ(Companion(doubled).previewURL(resources), resources / "odd.png");

    TemporaryFolder folder;
    writePack(folder.path(), smallManifest("packed"), filled(10, 10));
    const Companion packed(smallManifest("packed"), std::make_shared<const ManifestCharacter>(folder.path()));
    // The resources folder is passed but plays no part: a companion with a pack takes its idle
    // picture from the pack's own directory.
    EXPECT_EQ(packed.previewURL(resources), fs::canonical(folder.path()) / "idle.png");
}

TEST(Companion, AnnouncementArtworkOfBuiltInsOnly) {
    EXPECT_EQ(Companion::signal().artworkResourceName(), "zozed");
    EXPECT_EQ(Companion::cat().artworkResourceName(), "cat");
    EXPECT_EQ(Companion::meditation().artworkResourceName(), "meditation");
    EXPECT_EQ(Companion::intern().artworkResourceName(), "intern");

    // Any other built-in: its idle pose's file without ".png"; none without an idle pose.
    const struct {
        std::optional<std::string> idle;
        std::optional<std::string> expected;
    } cases[] = {{"robot.png", "robot"},
                 {"robot", "robot"},
                 {"odd.png.png", "odd.png"},
                 {".png", std::nullopt},
                 {std::nullopt, std::nullopt}};
    for (const auto& row : cases) {
        CharacterManifest manifest = smallManifest("robot");
        // Removed first so that the row without an idle file really tests a manifest lacking that
        // pose. The ".png" row differs: the pose is there, but nothing is left of its name once
        // the extension is gone.
        manifest.poses.erase("idle");
        if (row.idle) manifest.poses["idle"] = *row.idle;
        EXPECT_EQ(Companion(manifest).artworkResourceName(), row.expected) << row.idle.value_or("(none)");
    }

    // A pack character is shown by its preview, never by the application's artwork.
    TemporaryFolder folder;
    writePack(folder.path(), smallManifest("packed"), filled(10, 10));
    const Companion packed(smallManifest("packed"), std::make_shared<const ManifestCharacter>(folder.path()));
    EXPECT_FALSE(packed.artworkResourceName());
    TemporaryFolder empty;
    // Without a loaded pack the calendar assistant counts as a built-in and has artwork again.
    EXPECT_EQ(Companion::makeCustomerIntern(empty.path()).artworkResourceName(), "intern");
}
