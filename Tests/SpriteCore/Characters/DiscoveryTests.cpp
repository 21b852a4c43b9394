/*
 * Checks the scan of the "characters" folder that turns its entries into loaded packs. Each test
 * fills a temporary resources folder, starts a LogCapture where the log matters, and runs discover
 * with a policy. An entry ends in one of three ways: it is returned, skipped silently because its
 * id is taken or reserved, or skipped with one log line because it cannot be loaded. One bad entry
 * does not stop the scan.
 */
#include "Characters/ManifestCharacter.hpp"
#include "PackFixtures.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Keeps the order discover returned, so the comparisons also check the sorting.
std::vector<std::string> ids(const std::vector<std::shared_ptr<const ManifestCharacter>>& packs) {
    std::vector<std::string> result;
    for (const auto& pack : packs)
        result.push_back(pack->manifest().id);
    return result;
}

// A temporary resources folder with packs below "characters". The folder name and the manifest's
// id are given separately, because discovery takes the id from the manifest and the name on the
// log line from the folder.
struct Resources {
    TemporaryFolder folder;
    fs::path characters() const { return folder.path() / "characters"; }
    void pack(const std::string& folderName, CharacterManifest manifest) {
        writePack(characters() / folderName, manifest, filled(10, 10));
    }
};

} // namespace

TEST(ManifestCharacterDiscovery, FindsSortsAndSkips) {
    // The folder prefixes set the order in which entries are met, which differs on purpose from
    // the order of the ids.
    Resources resources;
    resources.pack("b-clock", smallManifest("clock"));
    auto ordered = smallManifest("zzz-ordered");
    ordered.order = 3;
    resources.pack("c-ordered", ordered);
    resources.pack("a-snake", smallManifest("snake"));
    // The same id again, in a folder that sorts later: skipped silently.
    resources.pack("d-clock-again", smallManifest("clock"));
    // A built-in's id, even with broken images: skipped silently.
    writeManifest(resources.characters() / "e-zozed", smallManifest("zozed"));
    writeText(resources.characters() / "e-zozed" / "idle.png", "not a png");
    // Excluded by the default policy, and reserved anyway.
    resources.pack("f-zavo", smallManifest("zavo"));
    // A hidden folder is a pack like any other.
    resources.pack(".hidden", smallManifest("hidden"));

    LogCapture log;
    const auto packs = ManifestCharacter::discover(resources.folder.path(), CharacterBuildPolicy());
    // The pack with an order comes first although its id is the last in the alphabet. The rest
    // follow by id, not by folder: "a-snake" is the first visible folder, yet "snake" ends the
    // list.
    EXPECT_EQ(ids(packs), (std::vector<std::string>{"zzz-ordered", "clock", "hidden", "snake"}));
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    // Of the two folders with the id "clock", the one that sorts first is kept.
    EXPECT_EQ(packs[1]->directory(), fs::canonical(resources.characters() / "b-clock"));
}

TEST(ManifestCharacterDiscovery, LogsBrokenPacksAndGoesOn) {
    Resources resources;
    resources.pack("good", smallManifest("good"));
    writeManifest(resources.characters() / "broken", smallManifest("broken"));
    // One pixel short of the 10 × 10 canvas in both directions, so the size check refuses it.
    writeImage(resources.characters() / "broken" / "idle.png", filled(9, 9));
    // A plain file among the pack folders is not ignored; it gets a log line like a broken pack.
    writeText(resources.characters() / "notes.txt", "a stray file");
    fs::create_directories(resources.characters() / "empty");
    writeText(resources.characters() / "unreadable" / "manifest.json", "{\"id\": 5}");

    LogCapture log;
    const auto packs = ManifestCharacter::discover(resources.folder.path(), CharacterBuildPolicy());
    EXPECT_EQ(ids(packs), (std::vector<std::string>{"good"}));
    const auto lines = log.lines();
    // One line for each entry that failed and none for "good". The lines come in the order of the
    // folder names, so a fixed index can be used below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Quillabode skipped character pack broken: invalidCanvas");
    EXPECT_TRUE(lines[1].starts_with("Quillabode skipped character pack empty: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("Quillabode skipped character pack notes.txt: ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("Quillabode skipped character pack unreadable: ")) << lines[3];
}

TEST(ManifestCharacterDiscovery, ArtThatCannotBeSeenOrIsTooTallIsSkippedAtOnce) {
    Resources resources;
    resources.pack("good", smallManifest("good"));
    // Headers that read well over pixels that show nothing, or a figure taller than any desktop height.
    writePack(resources.characters() / "ghost", smallManifest("ghost"), RGBAImage(10, 10));
    // Alpha 20 is the highest value that still counts as transparent, so this pixel does not make
    // the art visible.
    writePack(resources.characters() / "faint", smallManifest("faint"), imageWith(10, 10, {{4, 4}}, 20));
    std::vector<std::pair<int, int>> column;
    // 601 opaque rows, one more than the tallest desktop height of 600. The canvas has the same
    // height, so it is the limit and not a size mismatch that refuses this pack.
    for (int y = 0; y < 601; ++y)
        column.emplace_back(0, y);
    writePack(resources.characters() / "tower", smallManifest("tower", 2, 601), imageWith(2, 601, column));
    auto reference = smallManifest("stilts");
    // The art fills 10 rows, and a reference height below the visible rows is refused.
    reference.scaleReferenceHeight = 9;
    resources.pack("stilts", reference);

    LogCapture log;
    const auto packs = ManifestCharacter::discover(resources.folder.path(), CharacterBuildPolicy());
    EXPECT_EQ(ids(packs), (std::vector<std::string>{"good"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Quillabode skipped character pack faint: emptyArtwork",
                               "Quillabode skipped character pack ghost: emptyArtwork",
                               "Quillabode skipped character pack stilts: invalidCanvas",
                               "Quillabode skipped character pack tower: invalidCanvas",
                           }));
    // What passed holds its art.
    ASSERT_EQ(packs.size(), 1u);
    // Discovery returns packs whose poses are already decoded, one image for each pose, so art
    // problems surface during the scan and not at first use.
    EXPECT_EQ(packs.front()->images().size(), packs.front()->manifest().poses.size());
}

TEST(ManifestCharacterDiscovery, RefusesAPackFolderLinkedFromOutside) {
    Resources resources;
    TemporaryFolder outside;
    // A complete pack that would load from its own place, so the link is the only reason left for
    // refusing it.
    writePack(outside / "pack", smallManifest("outsider"), filled(10, 10));
    // No pack was written here yet, and the link needs its parent folder.
    fs::create_directories(resources.characters());
    fs::create_directory_symlink(outside / "pack", resources.characters() / "linked");

    LogCapture log;
    EXPECT_TRUE(ManifestCharacter::discover(resources.folder.path(), CharacterBuildPolicy()).empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Quillabode skipped character pack linked: invalidAsset"}));
}

// The reserved id stays out under both policies, so the calendar assistant does not turn up a
// second time as an ordinary pack. Its pack is loaded through Companion::makeCustomerIntern
// instead.
TEST(ManifestCharacterDiscovery, FollowsThePolicy) {
    Resources resources;
    resources.pack("intern", smallManifest("intern"));
    resources.pack("clock", smallManifest("clock"));
    // "intern" is the calendar assistant's reserved id whatever the policy says.
    CharacterBuildPolicy policy;
    policy.includeCustomerIntern = false;
    EXPECT_EQ(ids(ManifestCharacter::discover(resources.folder.path(), policy)), (std::vector<std::string>{"clock"}));
    EXPECT_EQ(ids(ManifestCharacter::discover(resources.folder.path(), CharacterBuildPolicy())),
              (std::vector<std::string>{"clock"}));
}

// Three ways of having nothing to scan: no resources folder given, one without "characters", and a
// path that does not exist. They give an empty list and no log line, unlike a broken entry inside
// "characters".
TEST(ManifestCharacterDiscovery, NothingToFindIsQuiet) {
    LogCapture log;
    EXPECT_TRUE(ManifestCharacter::discover(std::nullopt, CharacterBuildPolicy()).empty());
    TemporaryFolder noCharacters;
    EXPECT_TRUE(ManifestCharacter::discover(noCharacters.path(), CharacterBuildPolicy()).empty());
    EXPECT_TRUE(ManifestCharacter::discover(noCharacters / "missing", CharacterBuildPolicy()).empty());
    EXPECT_TRUE(log.lines().empty());
}
