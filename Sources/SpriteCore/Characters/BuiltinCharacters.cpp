/*
 * Supplies the manifests of the built-in characters from literal data. Each accessor keeps its
 * manifest in a function-local static, built on the first call and left in place until the program
 * ends, so callers may hold on to the returned reference. all() gathers copies of them in a vector
 * of its own.
 */
#include "Characters/BuiltinCharacters.hpp"

namespace quillabode::BuiltinCharacters {

namespace {

using Behaviour = CharacterManifest::Behaviour;

// The two interns share their geometry and accent.
constexpr CharacterManifest::Point internFace{36.5, 25.52};
// Coordinates are in grid units with y growing downwards: the ground at 112 is close to the full
// height of 116, the face at 25.52 near the top.
constexpr CharacterManifest::Point internGround{35.5, 112};
// ArtPixelGrid::intern takes its canvas from this grid, so a change here also alters how that
// character is sized and snapped.
constexpr CharacterManifest::Grid internGrid{73, 116};
constexpr CharacterManifest::Accent internAccent{0.31, 0.39, 0.6};

} // namespace

const CharacterManifest& zozed() {
    // The bare number groups after the images follow the order the interns spell out by name:
    // face, ground, grid, accent.
    static const CharacterManifest manifest("zozed", "Zozed", "Focus", {{"idle", "zozed.png"}}, {60, 75.27},
                                            {59.5, 186}, {120, 193}, {0.77, 0.38, 0.25},
                                            {Behaviour::idle, Behaviour::timer}, std::nullopt, 1);
    return manifest;
}

const CharacterManifest& vida() {
    static const CharacterManifest manifest("vida", "Vida", "Breathing", {{"idle", "vida-breathing.png"}},
                                            {50.19553072625698, 36.89922480620155}, {45, 115}, {90, 119},
                                            {0.27, 0.48, 0.42}, {Behaviour::idle}, std::nullopt, 2);
    return manifest;
}

const CharacterManifest& intern() {
    // The id differs from both the function name and the image folder.
    // CharacterBuildPolicy::includes compares against this exact text, so the two must change
    // together.
    static const CharacterManifest manifest("intern-orlek", "Intern Orlek", "Assistant",
                                            {
                                                {"idle", "intern-dedazud/idle.png"},
                                                {"blink", "intern-dedazud/idle-blink.png"},
                                                {"listen", "intern-dedazud/listen.png"},
                                                {"talk", "intern-dedazud/talk.png"},
                                                {"think", "intern-dedazud/think.png"},
                                                {"wave", "intern-dedazud/wave.png"},
                                                {"eat-almonds", "intern-dedazud/eat-almonds.png"},
                                                {"eat-spinach", "intern-dedazud/eat-spinach.png"},
                                                {"brainy", "intern-dedazud/brainy.png"},
                                                {"strong", "intern-dedazud/strong.png"},
                                            },
                                            internFace, internGround, internGrid, internAccent,
                                            {Behaviour::idle, Behaviour::blink}, std::nullopt, 7);
    return manifest;
}

const CharacterManifest& customerIntern() {
    // This manifest, not the one from intern(), owns the id "intern". It has a single image and
    // lists idle as its only behaviour.
    static const CharacterManifest manifest("intern", "Intern", "Calendar assistant", {{"idle", "intern.png"}},
                                            internFace, internGround, internGrid, internAccent, {Behaviour::idle},
                                            std::nullopt, 7);
    return manifest;
}

const CharacterManifest& zavo() {
    // The image names do not follow the id; the blink behaviour goes with the second image.
    static const CharacterManifest manifest(
        "zavo", "Zavo", "Companion", {{"idle", "cat.png"}, {"blink", "cat-blink.png"}}, {66.5, 60}, {66.5, 151},
        {133, 157}, {0.7, 0.4, 0.2}, {Behaviour::idle, Behaviour::blink}, std::nullopt, 8);
    return manifest;
}

const std::vector<CharacterManifest>& all() {
    // The initializer list copies each manifest, so an element's address differs from the one its
    // accessor returns; match characters by id, not by pointer.
    static const std::vector<CharacterManifest> manifests{zozed(), vida(), intern(), customerIntern(), zavo()};
    return manifests;
}

} // namespace quillabode::BuiltinCharacters
