/*
 * Pins the data of the built-in characters and the policy that decides which characters a build
 * offers. The manifest tests compare ids, poses and geometry with fixed values, so a change to
 * that data has to be matched here. The policy tests start from an optional Json dictionary, check
 * the three flags read from it, and then check what the flags decide: which ids are included,
 * which id a restore gives back, and whether the intern is made at all.
 */
#include "Characters/BuiltinCharacters.hpp"
#include "Characters/CharacterBuildPolicy.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Behaviour = CharacterManifest::Behaviour;

TEST(BuiltinCharacters, ListsTheFiveInOrderAndAllAreValid) {
    std::vector<std::string> ids;
    for (const auto& manifest : BuiltinCharacters::all()) {
        ids.push_back(manifest.id);
        EXPECT_NO_THROW(manifest.validate()) << manifest.id;
        EXPECT_FALSE(manifest.scaleReferenceHeight) << manifest.id;
    }
    // Comparing vectors checks order and count too, so a reordered, repeated or extra character
    // fails here even if every manifest is valid.
    EXPECT_EQ(ids, (std::vector<std::string>{"zozed", "vida", "intern-orlek", "intern", "zavo"}));
    EXPECT_TRUE(BuiltinCharacters::zozed().uses(Behaviour::timer));
    EXPECT_TRUE(BuiltinCharacters::zavo().uses(Behaviour::blink));
    EXPECT_TRUE(BuiltinCharacters::intern().uses(Behaviour::blink));
    EXPECT_FALSE(BuiltinCharacters::customerIntern().uses(Behaviour::blink));
}

TEST(BuiltinCharacters, KeepTheirExactValues) {
    const auto& vida = BuiltinCharacters::vida();
    // EXPECT_EQ on doubles allows no rounding, so even a change in the last digits of these
    // coordinates fails.
    EXPECT_EQ(vida.face.x, 50.19553072625698);
    EXPECT_EQ(vida.face.y, 36.89922480620155);
    EXPECT_EQ(vida.poses.at("idle"), "vida-breathing.png");
    EXPECT_EQ(BuiltinCharacters::zozed().grid, (CharacterManifest::Grid{120, 193}));
    EXPECT_EQ(BuiltinCharacters::zavo().poses.at("blink"), "cat-blink.png");
    const auto& intern = BuiltinCharacters::intern();
    const auto& customer = BuiltinCharacters::customerIntern();
    EXPECT_EQ(intern.poses.size(), 10u);
    EXPECT_EQ(intern.poses.at("blink"), "intern-dedazud/idle-blink.png");
    EXPECT_EQ(intern.face, customer.face);
    EXPECT_EQ(intern.ground, customer.ground);
    EXPECT_EQ(intern.grid, customer.grid);
    EXPECT_EQ(intern.accent, customer.accent);
    EXPECT_EQ(customer.role, "Calendar assistant");
}

TEST(CharacterBuildPolicy, ReadsItsKeysWithDefaults) {
    struct Case {
        const char* name;
        std::optional<Json> dictionary;
        CharacterBuildPolicy expected;
    };
    auto policy = [](bool intern, bool zavo, bool customer) {
        CharacterBuildPolicy p;
        p.includeIntern = intern;
        p.includeZavo = zavo;
        p.includeCustomerIntern = customer;
        return p;
    };
    // A flag moves only on a real JSON Boolean; otherwise it keeps its default. With QBIncludeZavo
    // 1 and QBIncludeIntern 0, both values are numbers, so the result stays (true, false, true)
    // and does not become (false, true, true).
    const std::vector<Case> cases = {
        {"no dictionary", std::nullopt, policy(true, false, true)},
        {"no keys", Json::object(), policy(true, false, true)},
        {"zavo on", Json{{"QBIncludeZavo", true}}, policy(true, true, true)},
        {"intern off", Json{{"QBIncludeIntern", false}}, policy(false, false, true)},
        {"calendar off", Json{{"QBIncludeCustomerIntern", false}}, policy(true, false, false)},
        {"a string is not a Boolean", Json{{"QBIncludeZavo", "true"}, {"QBIncludeIntern", "false"}},
         policy(true, false, true)},
        {"a number is not a Boolean", Json{{"QBIncludeZavo", 1}, {"QBIncludeIntern", 0}}, policy(true, false, true)},
        {"null is missing", Json{{"QBIncludeIntern", nullptr}}, policy(true, false, true)},
        {"not an object", Json::array({true}), policy(true, false, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharacterBuildPolicy(c.dictionary), c.expected) << c.name;
}

TEST(CharacterBuildPolicy, IncludesAndRestores) {
    const CharacterBuildPolicy defaults;
    EXPECT_TRUE(defaults.includes("intern-orlek"));
    EXPECT_TRUE(defaults.includes("intern"));
    EXPECT_FALSE(defaults.includes("zavo"));
    for (const char* id : {"zozed", "vida", "clock", "any-pack"})
        EXPECT_TRUE(defaults.includes(id)) << id;

    // An id is restored when the policy includes it and the set holds it. Here zavo is in the set
    // but excluded by default, and snake is not in the set, so both give zozed. The set lacks
    // zozed as well, so the fallback does not depend on it being available.
    const std::set<std::string, std::less<>> available{"clock", "zavo", "vida"};
    EXPECT_EQ(defaults.restoredID(std::nullopt, available), "zozed");
    EXPECT_EQ(defaults.restoredID("zavo", available), "zozed");
    EXPECT_EQ(defaults.restoredID("snake", available), "zozed");
    EXPECT_EQ(defaults.restoredID("clock", available), "clock");
    EXPECT_EQ(CharacterBuildPolicy(Json{{"QBIncludeZavo", true}}).restoredID("zavo", available), "zavo");
}

TEST(CharacterBuildPolicy, MakesTheInternOnlyWhenIncluded) {
    int calls = 0;
    auto make = [&calls] {
        ++calls;
        return 42;
    };
    EXPECT_EQ(CharacterBuildPolicy().makeIntern(make), 42);
    EXPECT_EQ(calls, 1);
    const CharacterBuildPolicy withoutIntern(Json{{"QBIncludeIntern", false}});
    // The result is empty and the counter stays at 1, which shows that the callable is not run and
    // its result then dropped: an excluded intern is never built.
    EXPECT_FALSE(withoutIntern.makeIntern(make));
    EXPECT_EQ(calls, 1);
}
