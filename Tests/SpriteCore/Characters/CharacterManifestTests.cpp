/*
 * Checks how a character manifest is validated, read from JSON, written back and ordered.
 * Validation cases start from one valid manifest and change what is needed to reach a single
 * boundary, then compare the error, if any, with the expected one. Reading is a separate step with
 * its own exception type: it rejects wrong types and missing fields but leaves the value rules to
 * validate(), so code that reads a manifest has to validate it as well. The order tests cover the
 * comparison that sorts manifests.
 */
#include "Characters/BuiltinCharacters.hpp"
#include "Characters/CharacterManifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quillabode;
using Behaviour = CharacterManifest::Behaviour;

namespace {

// The common starting point has to pass validate() unchanged, or the cases built on it prove
// nothing. It has a blink pose because it lists the blink behaviour, and it leaves order and
// reference height empty.
CharacterManifest valid() {
    return CharacterManifest("clock", "Ziruru Vira", "World clocks", {{"idle", "idle.png"}, {"blink", "blink.png"}},
                             {50, 40}, {50, 150}, {100, 160}, {0.2, 0.5, 1.0}, {Behaviour::idle, Behaviour::blink});
}

// Turns the thrown error into a value that can be compared, with an empty optional for a valid
// manifest. Any other kind of exception passes through and fails the test.
std::optional<ManifestError> failure(const CharacterManifest& manifest) {
    try {
        manifest.validate();
        return std::nullopt;
    } catch (const ManifestException& error) {
        return error.error();
    }
}

// Both spellings count as one character towards the name limit although their lengths differ: 80
// of the decomposed form are 160 scalars and 240 bytes, and still fit.
const std::string composedE = "\xC3\xA9";    // é as one scalar
const std::string decomposedE = "e\xCC\x81"; // e + combining acute
// A joined sequence of 18 bytes that must count as one character. A limit on bytes or scalars
// would reject the case with 80 of them, which has to pass.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(CharacterManifest, ValidationRulesAtTheirBoundaries) {
    struct Case {
        const char* name;
        std::function<void(CharacterManifest&)> change;
        std::optional<ManifestError> expected;
    };
    // NaN and infinity need cases of their own. Every ordered comparison with NaN is false, so a
    // rule written as "reject if below or above" would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two errors are told apart: bad stands for a broken rule on the manifest's own values, asset
    // for a pose path that is not acceptable.
    const auto bad = ManifestError::invalidManifest;
    const auto asset = ManifestError::invalidAsset;
    const std::vector<Case> cases = {
        {"valid as built", [](auto&) {}, std::nullopt},
        // order
        {"order 1", [](auto& m) { m.order = 1; }, std::nullopt},
        {"order 0", [](auto& m) { m.order = 0; }, bad},
        {"order -1", [](auto& m) { m.order = -1; }, bad},
        // reference height
        {"reference = grid height", [](auto& m) { m.scaleReferenceHeight = 160; }, std::nullopt},
        {"reference 1", [](auto& m) { m.scaleReferenceHeight = 1; }, std::nullopt},
        {"reference 0.5", [](auto& m) { m.scaleReferenceHeight = 0.5; }, bad},
        {"reference NaN", [nan](auto& m) { m.scaleReferenceHeight = nan; }, bad},
        {"reference infinite", [inf](auto& m) { m.scaleReferenceHeight = inf; }, bad},
        {"reference above grid", [](auto& m) { m.scaleReferenceHeight = 160.5; }, bad},
        // id
        {"one-letter id", [](auto& m) { m.id = "a"; }, std::nullopt},
        {"64-character id", [](auto& m) { m.id = std::string(64, 'a'); }, std::nullopt},
        {"digits and hyphen", [](auto& m) { m.id = "dev-2"; }, std::nullopt},
        {"65-character id", [](auto& m) { m.id = std::string(65, 'a'); }, bad},
        {"empty id", [](auto& m) { m.id = ""; }, bad},
        {"upper-case id", [](auto& m) { m.id = "Clock"; }, bad},
        {"underscore id", [](auto& m) { m.id = "my_clock"; }, bad},
        {"space in id", [](auto& m) { m.id = "my clock"; }, bad},
        {"non-ASCII id", [](auto& m) { m.id = "caf" + composedE; }, bad},
        // name
        {"80-character name", [](auto& m) { m.name = std::string(80, 'n'); }, std::nullopt},
        {"81-character name", [](auto& m) { m.name = std::string(81, 'n'); }, bad},
        {"79 letters with two leading spaces", [](auto& m) { m.name = "  " + std::string(79, 'n'); }, bad},
        {"80 composed é", [](auto& m) { m.name = repeated(composedE, 80); }, std::nullopt},
        {"80 decomposed é (160 scalars)", [](auto& m) { m.name = repeated(decomposedE, 80); }, std::nullopt},
        {"81 decomposed é", [](auto& m) { m.name = repeated(decomposedE, 81); }, bad},
        {"80 emoji families", [](auto& m) { m.name = repeated(family, 80); }, std::nullopt},
        {"81 emoji families", [](auto& m) { m.name = repeated(family, 81); }, bad},
        {"blank name", [](auto& m) { m.name = " \n\t\xE2\x80\xA8 "; }, bad},
        {"empty name", [](auto& m) { m.name = ""; }, bad},
        // role
        {"80-character role", [](auto& m) { m.role = std::string(80, 'r'); }, std::nullopt},
        {"81-character role", [](auto& m) { m.role = std::string(81, 'r'); }, bad},
        {"blank role", [](auto& m) { m.role = "\r\n  "; }, bad},
        // grid
        {"grid 2048 × 2048",
         [](auto& m) {
             // A larger grid still holds the face and ground of the starting manifest, so nothing
             // else has to change.
             m.grid = {2048, 2048};
         },
         std::nullopt},
        {"grid 0 × 10",
         [](auto& m) {
             // Face and ground move to the origin because (50, 40) and (50, 150) would lie outside
             // this grid. The grid size is then the only rule left to break.
             m.grid = {0, 10};
             m.face = {0, 0};
             m.ground = {0, 0};
         },
         bad},
        {"grid 2049 × 10",
         [](auto& m) {
             m.grid = {2049, 10};
             m.face = {0, 0};
             m.ground = {0, 0};
         },
         bad},
        {"grid 10 × 2049",
         [](auto& m) {
             // The height limit is tested apart from the width, so a check that covers just one
             // side is noticed.
             m.grid = {10, 2049};
             m.face = {0, 0};
             m.ground = {0, 0};
         },
         bad},
        // poses
        {"no idle pose",
         [](auto& m) {
             // The behaviours are cut down to idle as well. Otherwise blink without its pose would
             // cause the same error and hide whether the missing idle pose is caught.
             m.poses = {{"walk", "walk.png"}};
             m.behaviours = {Behaviour::idle};
         },
         bad},
        {"no poses", [](auto& m) { m.poses.clear(); }, bad},
        {"32 poses",
         [](auto& m) {
             // The loop runs on the size of the map, which already holds idle and blink, so it
             // adds pose-0 to pose-29 to reach 32. They all name p.png, which shows that poses may
             // share a file.
             for (int i = 0; m.poses.size() < 32; ++i)
                 m.poses["pose-" + std::to_string(i)] = "p.png";
         },
         std::nullopt},
        {"33 poses",
         [](auto& m) {
             // One pose more than the case above, pose-30, takes the count to 33 and over the
             // limit.
             for (int i = 0; m.poses.size() < 33; ++i)
                 m.poses["pose-" + std::to_string(i)] = "p.png";
         },
         bad},
        // 8, 9, 10. behaviours
        {"no behaviours", [](auto& m) { m.behaviours.clear(); }, bad},
        {"idle twice",
         [](auto& m) {
             // The list may not repeat a behaviour, even though the second entry would add
             // nothing.
             m.behaviours = {Behaviour::idle, Behaviour::idle};
         },
         bad},
        {"none alone", [](auto& m) { m.behaviours = {Behaviour::none}; }, std::nullopt},
        {"none with idle",
         [](auto& m) {
             // The value none is accepted alone, as the case above shows, but not beside another
             // behaviour.
             m.behaviours = {Behaviour::none, Behaviour::idle};
         },
         bad},
        {"blink without its pose", [](auto& m) { m.poses.erase("blink"); }, bad},
        {"timer", [](auto& m) { m.behaviours = {Behaviour::timer}; }, std::nullopt},
        // 11, 12. face and ground
        {"face at the far corner",
         [](auto& m) {
             // The far edges belong to the allowed range: x may equal the width of 100 and y the
             // height of 160.
             m.face = {100, 160};
         },
         std::nullopt},
        {"face at the origin",
         [](auto& m) {
             m.face = {0, 0};
         },
         std::nullopt},
        {"face past the width",
         [](auto& m) {
             // Half a unit past the width is enough to fail, so the coordinate must not be rounded
             // or cut to a whole number before the check.
             m.face = {100.5, 10};
         },
         bad},
        {"face NaN",
         [nan](auto& m) {
             m.face = {nan, 10};
         },
         bad},
        {"ground y -0.5",
         [](auto& m) {
             m.ground = {10, -0.5};
         },
         bad},
        {"ground past the height",
         [](auto& m) {
             // The starting grid is 160 high, so 161 lies beyond it while x stays in range.
             m.ground = {10, 161};
         },
         bad},
        // accent
        {"accent 1.0",
         [](auto& m) {
             // Colour parts run from 0 to 1 with both ends allowed. The failing cases after this
             // one each put a bad value in green or blue, with the other parts valid.
             m.accent = {1.0, 0, 0};
         },
         std::nullopt},
        {"accent 1.01",
         [](auto& m) {
             m.accent = {0, 1.01, 0};
         },
         bad},
        {"accent -0.01",
         [](auto& m) {
             m.accent = {0, 0, -0.01};
         },
         bad},
        {"accent NaN",
         [nan](auto& m) {
             m.accent = {0, 0, nan};
         },
         bad},
        // pose paths
        {"pose in a subfolder", [](auto& m) { m.poses["idle"] = "poses/idle.png"; }, std::nullopt},
        {"pose behind a single dot", [](auto& m) { m.poses["idle"] = "./idle.png"; }, std::nullopt},
        {"capital extension", [](auto& m) { m.poses["idle"] = "IDLE.PNG"; }, std::nullopt},
        {"dots inside a name", [](auto& m) { m.poses["idle"] = "a..b/idle.png"; }, std::nullopt},
        {"absolute path", [](auto& m) { m.poses["idle"] = "/tmp/idle.png"; }, asset},
        {"backslash", [](auto& m) { m.poses["idle"] = "poses\\idle.png"; }, asset},
        {"parent in the middle", [](auto& m) { m.poses["idle"] = "poses/../../idle.png"; }, asset},
        {"parent first", [](auto& m) { m.poses["blink"] = "../blink.png"; }, asset},
        {"another extension", [](auto& m) { m.poses["idle"] = "idle.gif"; }, asset},
        {"png without a name", [](auto& m) { m.poses["idle"] = "png"; }, asset},
        {"empty path", [](auto& m) { m.poses["blink"] = ""; }, asset},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh copy, so a change made by one cannot leak into the next.
        CharacterManifest manifest = valid();
        c.change(manifest);
        EXPECT_EQ(failure(manifest), c.expected) << c.name;
    }
}

TEST(CharacterManifest, ManifestRulesComeBeforePosePaths) {
    // The manifest has two faults at once, an empty grid and a path that leaves its folder. The
    // grid error must be reported first, and once the grid is repaired the path error appears.
    CharacterManifest manifest = valid();
    manifest.grid = {0, 0};
    manifest.face = manifest.ground = {0, 0};
    manifest.poses["idle"] = "../outside.png";
    EXPECT_EQ(failure(manifest), ManifestError::invalidManifest);
    manifest.grid = {100, 160};
    EXPECT_EQ(failure(manifest), ManifestError::invalidAsset);
}

TEST(CharacterManifest, DescribesErrorsByCaseName) {
    // what() returns a C string, so the text has to be compared with EXPECT_STREQ; EXPECT_EQ would
    // compare the pointers.
    EXPECT_STREQ(ManifestException(ManifestError::invalidCanvas).what(), "invalidCanvas");
    EXPECT_EQ(toString(ManifestError::reservedID), "reservedID");
    EXPECT_EQ(toString(ManifestError::emptyArtwork), "emptyArtwork");
}

TEST(CharacterManifest, ReadsTheFileFormat) {
    // The text also covers two loose points of the format: the unknown key "comment" is skipped,
    // and the whole number 1 is accepted for blue, where a fraction is allowed.
    const auto manifest = CharacterManifest::fromJsonText(R"({
        "id": "clock", "name": "Ziruru Vira", "role": "World clocks",
        "poses": {"idle": "idle.png", "blink": "blink.png"},
        "face": {"x": 50, "y": 40.5}, "ground": {"x": 50, "y": 150},
        "grid": {"width": 100, "height": 160}, "accent": {"red": 0.2, "green": 0.5, "blue": 1},
        "behaviours": ["idle", "blink"], "order": 3, "scaleReferenceHeight": 120, "comment": "ignored"
    })");
    // Starts from the shared manifest, so only the three values that differ in the text are set
    // here.
    CharacterManifest expected = valid();
    expected.face = {50, 40.5};
    expected.order = 3;
    expected.scaleReferenceHeight = 120;
    EXPECT_EQ(manifest, expected);
    EXPECT_TRUE(manifest.uses(Behaviour::blink));
    EXPECT_FALSE(manifest.uses(Behaviour::timer));
    // The round trip must keep every field that takes part in the comparison, the optional ones
    // included.
    EXPECT_EQ(CharacterManifest::fromJson(manifest.toJson()), manifest);
}

TEST(CharacterManifest, ReadingIsStrictAboutTypes) {
    // The base is written by toJson(), so each case differs from a readable document only by its
    // own change.
    const Json base = valid().toJson();
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool readable;
    };
    // Optional fields accept null as absent, while required ones such as name do not. Whole-number
    // fields go by value, not by spelling: 64.0 is read as an integer, but 2.5 and 64.5 are
    // refused and not rounded. The width 18446744073709551615 is the largest unsigned 64-bit
    // number and must be refused, not wrapped round to a small or negative one.
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, true},
        {"order null means absent", [](Json& j) { j["order"] = nullptr; }, true},
        {"reference height null", [](Json& j) { j["scaleReferenceHeight"] = nullptr; }, true},
        {"order 64.0 is an integer", [](Json& j) { j["order"] = 64.0; }, true},
        {"order 2.5", [](Json& j) { j["order"] = 2.5; }, false},
        {"order as text", [](Json& j) { j["order"] = "2"; }, false},
        {"grid width 64.5", [](Json& j) { j["grid"]["width"] = 64.5; }, false},
        {"grid height true", [](Json& j) { j["grid"]["height"] = true; }, false},
        {"grid width too large", [](Json& j) { j["grid"]["width"] = 18446744073709551615ull; }, false},
        {"unknown behaviour",
         [](Json& j) {
             j["behaviours"] = Json::array({"idle", "dance"});
         },
         false},
        {"behaviour not a string", [](Json& j) { j["behaviours"] = Json::array({1}); }, false},
        {"behaviours not an array", [](Json& j) { j["behaviours"] = "idle"; }, false},
        {"missing name", [](Json& j) { j.erase("name"); }, false},
        {"null name", [](Json& j) { j["name"] = nullptr; }, false},
        {"name a number", [](Json& j) { j["name"] = 7; }, false},
        {"pose path a number", [](Json& j) { j["poses"]["idle"] = 1; }, false},
        {"poses an array", [](Json& j) { j["poses"] = Json::array({"idle.png"}); }, false},
        {"face without y", [](Json& j) { j["face"].erase("y"); }, false},
        {"face x a Boolean", [](Json& j) { j["face"]["x"] = false; }, false},
        {"accent without blue", [](Json& j) { j["accent"].erase("blue"); }, false},
        {"reference height as text", [](Json& j) { j["scaleReferenceHeight"] = "1"; }, false},
        {"document an array", [](Json& j) { j = Json::array(); }, false},
    };
    for (const Case& c : cases) {
        Json document = base;
        c.change(document);
        if (c.readable) {
            EXPECT_NO_THROW(CharacterManifest::fromJson(document)) << c.name;
        } else {
            // The exact type matters: an exception from the JSON library that escaped unconverted
            // would fail this check.
            EXPECT_THROW(CharacterManifest::fromJson(document), ManifestReadError) << c.name;
        }
    }
    // The table shows that a null order can be read; this shows that it comes out empty and not as
    // 0, which validate() would reject.
    EXPECT_FALSE(CharacterManifest::fromJson(Json::parse(R"({"id":"a","name":"A","role":"r","poses":{"idle":"i.png"},
        "face":{"x":0,"y":0},"ground":{"x":0,"y":0},"grid":{"width":1,"height":1},
        "accent":{"red":0,"green":0,"blue":0},"behaviours":["idle"],"order":null})"))
                     .order);
    // Text that is not JSON at all must end in the same exception as a document with wrong types,
    // so a caller needs one handler for both.
    EXPECT_THROW(CharacterManifest::fromJsonText("{not json"), ManifestReadError);
}

TEST(CharacterManifest, ReadingDoesNotValidate) {
    CharacterManifest manifest = valid();
    // The capitals and the space break the id rule, yet the value is still a string, so reading
    // accepts it and keeps it unchanged. Only validate() then refuses it.
    manifest.id = "Not Valid";
    const auto read = CharacterManifest::fromJson(manifest.toJson());
    EXPECT_EQ(read.id, "Not Valid");
    EXPECT_EQ(failure(read), ManifestError::invalidManifest);
}

TEST(CharacterManifest, WritingLeavesOutAbsentValues) {
    const Json document = valid().toJson();
    // Absent values leave no key at all, not even a null, although reading would accept either
    // form.
    EXPECT_FALSE(document.contains("order"));
    EXPECT_FALSE(document.contains("scaleReferenceHeight"));
    EXPECT_EQ(document["behaviours"], Json::array({"idle", "blink"}));
}

TEST(CharacterManifest, PrecedesOrdersThenIDs) {
    // Passing {} as the order gives an empty optional, which stands for a manifest without one.
    auto make = [](std::string id, std::optional<std::int64_t> order) {
        CharacterManifest manifest = valid();
        manifest.id = std::move(id);
        manifest.order = order;
        return manifest;
    };
    struct Case {
        CharacterManifest a, b;
        bool expected;
    };
    // A lower order comes first whatever the ids are, so z with 2 precedes a with 5. A manifest
    // with an order precedes one without, and equal or absent orders fall back to the id. Unequal
    // pairs are tried both ways round, and identical ones must give false, because std::sort needs
    // a comparison in which nothing precedes itself.
    const std::vector<Case> cases = {
        {make("z", 2), make("a", 5), true},   {make("a", 5), make("z", 2), false},
        {make("z", 9), make("a", {}), true},  {make("a", {}), make("z", 9), false},
        {make("a", 3), make("b", 3), true},   {make("b", 3), make("a", 3), false},
        {make("a", {}), make("b", {}), true}, {make("b", {}), make("a", {}), false},
        {make("a", 3), make("a", 3), false},  {make("a", {}), make("a", {}), false},
    };
    // The cases carry no names, so the index in the message is what identifies a failing pair,
    // counted from 0.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(CharacterManifest::precedes(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
}

TEST(CharacterManifest, GridGivesItsPixelGrid) { EXPECT_EQ(valid().grid.pixels().canvas, (Size{100, 160})); }
