/*
 * Assembles the characters this build offers from built-in manifests and packs found on disk, and
 * finds their pictures. The process-wide accessors hold function-local statics that feed the
 * functions taking an explicit folder and policy: allCases() draws on policy() and
 * customerIntern(), and fromRawValue() searches its result. Each static is built on first use, so
 * dependencies are ready in time, and later changes on disk do not alter the list. Whether a
 * companion holds a pack decides how its preview and artwork name are found.
 */
#include "Characters/Companion.hpp"

#include "Characters/BuiltinCharacters.hpp"
#include "Foundation/BuildInfo.hpp"
#include "Foundation/Paths.hpp"

#include <algorithm>

namespace quillabode {

namespace fs = std::filesystem;

Companion::Companion(CharacterManifest manifest, std::shared_ptr<const ManifestCharacter> pack)
    : manifest_(std::move(manifest)), pack_(std::move(pack)) {}

const Companion& Companion::signal() {
    static const Companion companion(BuiltinCharacters::zozed());
    return companion;
}

const Companion& Companion::cat() {
    static const Companion companion(BuiltinCharacters::zavo());
    return companion;
}

const Companion& Companion::meditation() {
    static const Companion companion(BuiltinCharacters::vida());
    return companion;
}

const Companion& Companion::intern() {
    static const Companion companion(BuiltinCharacters::intern());
    return companion;
}

const Companion& Companion::customerIntern() {
    static const Companion companion = makeCustomerIntern(resourceFolder());
    return companion;
}

const CharacterBuildPolicy& Companion::policy() {
    static const CharacterBuildPolicy value(BuildInfo::dictionary());
    return value;
}

const std::vector<Companion>& Companion::allCases() {
    static const std::vector<Companion> list = makeAllCases(resourceFolder(), policy(), customerIntern());
    return list;
}

std::optional<Companion> Companion::fromRawValue(std::string_view id) { return find(allCases(), id); }

std::optional<fs::path> Companion::previewURL() const { return previewURL(resourceFolder()); }

std::optional<fs::path> Companion::resourceFolder() {
    const fs::path folder = Paths::resources();
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable folder is treated like an absent one.
    if (!fs::is_directory(folder, error)) return std::nullopt;
    return folder;
}

// Tries three sources in turn and does not let a standard exception from loading a pack escape, so
// a damaged pack still leaves a usable character.
Companion Companion::makeCustomerIntern(const std::optional<fs::path>& resources) {
    const CharacterManifest& builtin = BuiltinCharacters::customerIntern();
    if (!resources) return Companion(builtin);
    try {
        auto pack = std::make_shared<const ManifestCharacter>(*resources / "characters" / "intern");
        // The id must match the built-in one, since lookups and equality go by id. A pack that
        // loads under another id is passed over and the next source is tried.
        if (pack->manifest().id == builtin.id) return Companion(pack->manifest(), pack);
    } catch (const std::exception&) {
        // Fall back to the built-in manifest below.
    }
    try {
        return Companion(builtin, std::make_shared<const ManifestCharacter>(builtin, *resources));
    } catch (const std::exception&) {
        return Companion(builtin);
    }
}

std::vector<Companion> Companion::makeAllCases(const std::optional<fs::path>& resources,
                                               const CharacterBuildPolicy& policy, const Companion& customerIntern) {
    std::vector<Companion> list;
    // Pointers avoid copying companions that the policy then leaves out. The calendar assistant
    // comes from the parameter, so a caller can supply one made from its own folder.
    for (const Companion* builtin : {&signal(), &cat(), &meditation(), &intern(), &customerIntern})
        if (policy.includes(builtin->rawValue())) list.push_back(*builtin);
    for (auto& pack : ManifestCharacter::discover(resources, policy))
        list.emplace_back(pack->manifest(), pack);
    // Entries that precedes() ranks as equal keep their insertion order, built-ins ahead of
    // discovered packs.
    std::stable_sort(list.begin(), list.end(), [](const Companion& a, const Companion& b) {
        return CharacterManifest::precedes(a.manifest(), b.manifest());
    });
    return list;
}

// Returns a copy, which shares the loaded pack with the list entry instead of loading it again.
std::optional<Companion> Companion::find(const std::vector<Companion>& list, std::string_view id) {
    const auto found = std::find_if(list.begin(), list.end(), [id](const Companion& c) { return c.rawValue() == id; });
    if (found == list.end()) return std::nullopt;
    return *found;
}

std::optional<fs::path> Companion::previewURL(const std::optional<fs::path>& resources) const {
    const auto idle = manifest_.poses.find("idle");
    // A pack's picture lies in the pack's own directory, so `resources` is not consulted and may
    // be empty.
    if (pack_) {
        if (idle == manifest_.poses.end()) return std::nullopt;
        return pack_->directory() / idle->second;
    }
    if (!resources) return std::nullopt;
    const std::string& id = rawValue();
    // These four pictures have fixed file names that can differ from the id: the cat's id is
    // "zavo" but its file is "cat.png".
    if (id == signal().rawValue()) return *resources / "zozed.png";
    if (id == cat().rawValue()) return *resources / "cat.png";
    if (id == meditation().rawValue()) return *resources / "meditation.png";
    if (id == intern().rawValue()) return *resources / "intern.png";
    std::string name = idle == manifest_.poses.end() ? std::string() : idle->second;
    // Removes each ".png" in the name, not just a final one. The search resumes at the same
    // position because erasing moves the rest of the text there.
    for (std::size_t at = name.find(".png"); at != std::string::npos; at = name.find(".png", at))
        name.erase(at, 4);
    return *resources / (name + ".png");
}

std::optional<std::string> Companion::artworkResourceName() const {
    if (pack_) return std::nullopt;
    const std::string& id = rawValue();
    if (id == signal().rawValue()) return "zozed";
    if (id == cat().rawValue()) return "cat";
    if (id == meditation().rawValue()) return "meditation";
    if (id == intern().rawValue()) return "intern";
    const auto idle = manifest_.poses.find("idle");
    if (idle == manifest_.poses.end()) return std::nullopt;
    std::string name = idle->second;
    // Only one suffix at the very end is dropped: "art/idle.png" becomes "art/idle", folder
    // included.
    if (name.ends_with(".png")) name.resize(name.size() - 4);
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace quillabode
