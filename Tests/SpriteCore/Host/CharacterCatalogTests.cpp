/*
 * Builds companion catalogs in two ways and checks their entries. One test passes in a list made
 * without resources, which fixes the built-in ids, their order and the effect of the build policy.
 * The other uses the default catalog and compares it with Companion::allCases(), so the catalog
 * must agree with the companions it describes.
 */
#include "Host/CharacterCatalog.hpp"

#include "Characters/Companion.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(CompanionCatalog, BuiltInsInDisplayOrderWithoutResources) {
    CharacterBuildPolicy policy;
    const auto assistant = Companion::makeCustomerIntern(std::nullopt);
    // The policy goes both to the list and to the catalog. Without resources no packs can join, so
    // the ids can be listed exactly.
    const CompanionCatalog catalog(Companion::makeAllCases(std::nullopt, policy, assistant), policy);
    std::vector<std::string> ids;
    for (const auto& entry : catalog.allCases())
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zozed", "vida", "intern", "intern-orlek"}));
    EXPECT_TRUE(catalog.includesIntern());
    const auto vida = catalog.find("vida");
    ASSERT_TRUE(vida);
    EXPECT_EQ(vida->name, "Vida");
    EXPECT_FALSE(vida->hasPack);
    EXPECT_FALSE(vida->role.empty());
    EXPECT_EQ(catalog.find("zavo"), std::nullopt);
    EXPECT_FALSE(catalog.contains(""));

    // The same assistant is passed again, so the policy alone accounts for the intern entries
    // disappearing.
    policy.includeIntern = false;
    const CompanionCatalog without(Companion::makeAllCases(std::nullopt, policy, assistant), policy);
    EXPECT_FALSE(without.includesIntern());
    EXPECT_FALSE(without.contains("intern-orlek"));
}

TEST(CompanionCatalog, PacksFromTheResources) {
    // The process's list reads the real resources: every pack character is marked as one.
    const CompanionCatalog catalog;
    // Has to stop the test, since front() on an empty list is undefined.
    ASSERT_FALSE(catalog.allCases().empty());
    EXPECT_EQ(catalog.allCases().front().id, "zozed");
    EXPECT_FALSE(catalog.find("zozed")->hasPack);
    for (const auto& companion : Companion::allCases()) {
        const auto entry = catalog.find(companion.rawValue());
        EXPECT_EQ(entry->hasPack, companion.pack() != nullptr) << companion.rawValue();
        // What the menus show of each character.
        EXPECT_EQ(entry->role, companion.manifest().role);
        EXPECT_EQ(entry->usesTimer, companion.manifest().uses(CharacterManifest::Behaviour::timer));
        const auto preview = companion.previewURL();
        // The path becomes an optional string, so a companion without a preview must have an entry
        // without one too.
        EXPECT_EQ(entry->preview, preview ? std::optional<std::string>(preview->string()) : std::nullopt);
        EXPECT_EQ(entry->artwork, companion.artworkResourceName()) << companion.rawValue();
    }
    EXPECT_EQ(catalog.find("clock")->role, "World clocks");
}
