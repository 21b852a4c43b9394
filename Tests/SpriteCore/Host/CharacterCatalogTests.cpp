#include "Host/CharacterCatalog.hpp"

#include "Characters/Companion.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(CompanionCatalog, BuiltInsInDisplayOrderWithoutResources) {
    CharacterBuildPolicy policy;
    const auto assistant = Companion::makeCustomerIntern(std::nullopt);
    const CompanionCatalog catalog(Companion::makeAllCases(std::nullopt, policy, assistant), policy);
    std::vector<std::string> ids;
    for (const auto& entry : catalog.allCases())
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zozed", "vida", "intern", "intern-orlek"}));
    EXPECT_TRUE(catalog.includesIntern());
    EXPECT_EQ(catalog.find("vida"), (CharacterEntry{"vida", "Vida", false}));
    EXPECT_EQ(catalog.find("zavo"), std::nullopt);
    EXPECT_FALSE(catalog.contains(""));

    policy.includeIntern = false;
    const CompanionCatalog without(Companion::makeAllCases(std::nullopt, policy, assistant), policy);
    EXPECT_FALSE(without.includesIntern());
    EXPECT_FALSE(without.contains("intern-orlek"));
}

TEST(CompanionCatalog, PacksFromTheResources) {
    // The process's list reads the real resources: every pack character is marked as one.
    const CompanionCatalog catalog;
    ASSERT_FALSE(catalog.allCases().empty());
    EXPECT_EQ(catalog.allCases().front().id, "zozed");
    EXPECT_FALSE(catalog.find("zozed")->hasPack);
    for (const auto& companion : Companion::allCases())
        EXPECT_EQ(catalog.find(companion.rawValue())->hasPack, companion.pack() != nullptr) << companion.rawValue();
}
