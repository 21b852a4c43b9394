/*
 * Converts a character's JSON description to a CharacterManifest and back, and checks the result.
 * Reading and checking are separate stages with separate exceptions: fromJson() and its helpers
 * throw ManifestReadError for absent keys and wrong types, while validate() throws
 * ManifestException for values that were readable but break a rule. fromJson() does not call
 * validate(), so a caller that needs a usable manifest runs both, in that order. Behaviour names
 * pass through one toString() for writing and for reading, which keeps the two directions in step.
 */
#include "Characters/CharacterManifest.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace quillabode {

namespace {

using Behaviour = CharacterManifest::Behaviour;

[[noreturn]] void unreadable(const std::string& reason) { throw ManifestReadError("Unreadable manifest: " + reason); }

// Returns a reference into `object`, so the caller's document must outlive it. `where` is only a
// prefix for the error text, such as "grid." to report "grid.width".
const Json& required(const Json& object, const char* key, const std::string& where) {
    const Json* value = json_read::member(object, key);
    if (value == nullptr) unreadable("missing \"" + where + key + "\"");
    return *value;
}

std::string requiredString(const Json& object, const char* key) {
    auto value = json_read::string(required(object, key, ""));
    if (!value) unreadable("\"" + std::string(key) + "\" is not a string");
    return *value;
}

double requiredNumber(const Json& object, const char* key, const std::string& where) {
    auto value = json_read::number(required(object, key, where));
    if (!value) unreadable("\"" + where + key + "\" is not a number");
    return *value;
}

std::int64_t requiredInteger(const Json& object, const char* key, const std::string& where) {
    auto value = json_read::int64(required(object, key, where));
    if (!value) unreadable("\"" + where + key + "\" is not an integer");
    return *value;
}

const Json& requiredObject(const Json& object, const char* key) {
    const Json& value = required(object, key, "");
    if (!value.is_object()) unreadable("\"" + std::string(key) + "\" is not an object");
    return value;
}

// Both coordinates must be present. The prefix built here makes an absent x in "face" show up as
// "face.x" rather than a bare "x".
CharacterManifest::Point readPoint(const Json& object, const char* key) {
    const Json& point = requiredObject(object, key);
    const std::string where = std::string(key) + ".";
    return CharacterManifest::Point{requiredNumber(point, "x", where), requiredNumber(point, "y", where)};
}

// Validation rules, in the order they are checked.

bool isValidID(const std::string& id) {
    // The limit counts bytes, which equals characters here because only ASCII letters, digits and
    // hyphens pass below.
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isValidLabel(const std::string& text) {
    // Trimming serves only the emptiness test. The count is taken on the text as given, so
    // surrounding spaces use up part of the 80 graphemes.
    return !UnicodeText::trimmed(text).empty() && UnicodeText::graphemeCount(text) <= 80;
}

// The far edges count as inside: on a grid 32 wide, x = 32 passes and x = 32.5 does not.
bool isInCanvas(const CharacterManifest::Point& point, const CharacterManifest::Grid& grid) {
    return std::isfinite(point.x) && std::isfinite(point.y) && point.x >= 0 &&
           point.x <= static_cast<double>(grid.width) && point.y >= 0 && point.y <= static_cast<double>(grid.height);
}

bool isUnitComponent(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// Accepts a relative path with forward slashes, no ".." segment and a ".png" ending in any letter
// case.
bool isValidPosePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // Walks the segments between slashes. "a/../b.png" yields "a", then "..", and is refused,
    // while "a..b.png" is one segment and passes. For the last segment find() gives npos, which
    // min() turns into the path's length, so the next start lies past the end and the loop stops.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    std::string lower = path;
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // non-ASCII bytes can have as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The length test comes first because size() - 4 would wrap around for a shorter path.
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
}

[[noreturn]] void refuse(ManifestError error) { throw ManifestException(error); }

} // namespace

std::string_view toString(ManifestError error) {
    switch (error) {
    case ManifestError::invalidManifest: return "invalidManifest";
    case ManifestError::invalidAsset: return "invalidAsset";
    case ManifestError::invalidCanvas: return "invalidCanvas";
    case ManifestError::emptyArtwork: return "emptyArtwork";
    case ManifestError::reservedID: return "reservedID";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator has no name.
    return "invalidManifest";
}

// Handing out data() as a C string works because each name in toString() is a null-terminated
// literal. A view into other text could break this.
const char* ManifestException::what() const noexcept { return toString(error_).data(); }

std::string_view toString(Behaviour behaviour) {
    switch (behaviour) {
    case Behaviour::none: return "none";
    case Behaviour::idle: return "idle";
    case Behaviour::blink: return "blink";
    case Behaviour::timer: return "timer";
    }
    return "none";
}

std::optional<Behaviour> behaviourFromString(std::string_view raw) {
    // A new behaviour must be added to this list as well as to toString(), or fromJson() will
    // refuse its name. The match is exact, including letter case.
    for (Behaviour behaviour : {Behaviour::none, Behaviour::idle, Behaviour::blink, Behaviour::timer})
        if (toString(behaviour) == raw) return behaviour;
    return std::nullopt;
}

CharacterManifest::CharacterManifest(std::string characterId, std::string displayName, std::string roleText,
                                     std::map<std::string, std::string> poseFiles, Point faceAt, Point groundAt,
                                     Grid artGrid, Accent accentColour, std::vector<Behaviour> behaviourList,
                                     std::optional<double> referenceHeight, std::optional<std::int64_t> sortOrder)
    : id(std::move(characterId)), name(std::move(displayName)), role(std::move(roleText)), poses(std::move(poseFiles)),
      face(faceAt), ground(groundAt), grid(artGrid), accent(accentColour), behaviours(std::move(behaviourList)),
      order(sortOrder), scaleReferenceHeight(referenceHeight) {}

// Reads key by key and throws at the first problem, so no half-filled manifest reaches the caller.
// Ranges, duplicates and path rules are left to validate().
CharacterManifest CharacterManifest::fromJson(const Json& document) {
    if (!document.is_object()) unreadable("the document is not an object");
    CharacterManifest manifest;
    manifest.id = requiredString(document, "id");
    manifest.name = requiredString(document, "name");
    manifest.role = requiredString(document, "role");

    const Json& poses = requiredObject(document, "poses");
    for (const auto& [pose, path] : poses.items()) {
        auto text = json_read::string(path);
        if (!text) unreadable("the path of pose \"" + pose + "\" is not a string");
        manifest.poses.emplace(pose, *text);
    }

    manifest.face = readPoint(document, "face");
    manifest.ground = readPoint(document, "ground");
    const Json& grid = requiredObject(document, "grid");
    manifest.grid = Grid{requiredInteger(grid, "width", "grid."), requiredInteger(grid, "height", "grid.")};
    const Json& accent = requiredObject(document, "accent");
    manifest.accent = Accent{requiredNumber(accent, "red", "accent."), requiredNumber(accent, "green", "accent."),
                             requiredNumber(accent, "blue", "accent.")};

    const Json& behaviours = required(document, "behaviours", "");
    if (!behaviours.is_array()) unreadable("\"behaviours\" is not an array");
    for (const Json& element : behaviours) {
        auto text = json_read::string(element);
        // An element that is not a string becomes an empty optional here, so it meets the same
        // error as an unknown name.
        auto behaviour = text ? behaviourFromString(*text) : std::nullopt;
        if (!behaviour) unreadable("\"behaviours\" holds an unknown behaviour");
        manifest.behaviours.push_back(*behaviour);
    }

    // The two keys from here on may be absent, which leaves the optional empty. A key that is
    // present with the wrong type is still an error rather than being ignored.
    if (const Json* order = json_read::member(document, "order")) {
        auto value = json_read::int64(*order);
        if (!value) unreadable("\"order\" is not an integer");
        manifest.order = value;
    }
    if (const Json* height = json_read::member(document, "scaleReferenceHeight")) {
        auto value = json_read::number(*height);
        if (!value) unreadable("\"scaleReferenceHeight\" is not a number");
        manifest.scaleReferenceHeight = value;
    }
    return manifest;
}

CharacterManifest CharacterManifest::fromJsonText(std::string_view text) {
    auto document = parseJson(text);
    if (!document) unreadable("the file is not valid JSON");
    return fromJson(*document);
}

Json CharacterManifest::toJson() const {
    Json document = Json::object();
    document["id"] = id;
    document["name"] = name;
    document["role"] = role;
    Json posesObject = Json::object();
    for (const auto& [pose, path] : poses)
        posesObject[pose] = path;
    document["poses"] = std::move(posesObject);
    document["face"] = Json{{"x", face.x}, {"y", face.y}};
    document["ground"] = Json{{"x", ground.x}, {"y", ground.y}};
    document["grid"] = Json{{"width", grid.width}, {"height", grid.height}};
    document["accent"] = Json{{"red", accent.red}, {"green", accent.green}, {"blue", accent.blue}};
    Json list = Json::array();
    for (Behaviour behaviour : behaviours)
        list.push_back(std::string(toString(behaviour)));
    document["behaviours"] = std::move(list);
    // Empty optionals write no key at all, so fromJson() leaves them empty when it reads the
    // document back.
    if (order) document["order"] = *order;
    if (scaleReferenceHeight) document["scaleReferenceHeight"] = *scaleReferenceHeight;
    return document;
}

void CharacterManifest::validate() const {
    if (order && *order < 1) refuse(ManifestError::invalidManifest);
    if (scaleReferenceHeight) {
        const double height = *scaleReferenceHeight;
        // The finiteness test is needed because NaN would slip through both comparisons. On a grid
        // 64 high, 64 is accepted and 64.5 refused. The grid's own limits are checked only further
        // down, but both failures give the same error.
        if (!std::isfinite(height) || height < 1.0 || height > static_cast<double>(grid.height))
            refuse(ManifestError::invalidManifest);
    }
    if (!isValidID(id)) refuse(ManifestError::invalidManifest);
    if (!isValidLabel(name)) refuse(ManifestError::invalidManifest);
    if (!isValidLabel(role)) refuse(ManifestError::invalidManifest);
    if (grid.width < 1 || grid.width > 2048 || grid.height < 1 || grid.height > 2048)
        refuse(ManifestError::invalidManifest);
    // The "idle" pose is mandatory; Companion builds preview paths and artwork names from it.
    if (poses.empty() || !poses.contains("idle") || poses.size() > 32) refuse(ManifestError::invalidManifest);
    // A set drops repeats, so differing sizes reveal a duplicate: {idle, idle} gives a set of 1
    // against a list of 2.
    if (behaviours.empty() || std::set<Behaviour>(behaviours.begin(), behaviours.end()).size() != behaviours.size())
        refuse(ManifestError::invalidManifest);
    // `none` must stand alone: {none} passes, {none, timer} is refused.
    if (uses(Behaviour::none) && behaviours.size() != 1) refuse(ManifestError::invalidManifest);
    if (uses(Behaviour::blink) && !poses.contains("blink")) refuse(ManifestError::invalidManifest);
    if (!isInCanvas(face, grid) || !isInCanvas(ground, grid)) refuse(ManifestError::invalidManifest);
    if (!isUnitComponent(accent.red) || !isUnitComponent(accent.green) || !isUnitComponent(accent.blue))
        refuse(ManifestError::invalidManifest);
    // Paths come last, so invalidAsset tells the caller that the other rules all held.
    for (const auto& [pose, path] : poses)
        if (!isValidPosePath(path)) refuse(ManifestError::invalidAsset);
}

bool CharacterManifest::uses(Behaviour behaviour) const {
    return std::find(behaviours.begin(), behaviours.end(), behaviour) != behaviours.end();
}

// A strict ordering fit for sorting: a manifest never precedes itself. Equal orders fall through
// to the ids, which compare character by character, so "pack-10" comes before "pack-2".
bool CharacterManifest::precedes(const CharacterManifest& a, const CharacterManifest& b) {
    if (a.order && !b.order) return true;
    if (!a.order && b.order) return false;
    if (a.order && b.order && *a.order != *b.order) return *a.order < *b.order;
    return a.id < b.id;
}

} // namespace quillabode
