/*
 * Answers lookups over a list of character entries and builds such a list from companions. The
 * lookups read the list through the virtual allCases(), so they work for any catalog.
 * CompanionCatalog fills its entries once, in its constructor, and later calls only read them.
 */
#include "Host/CharacterCatalog.hpp"

#include "Characters/Companion.hpp"

namespace quillabode {

// Returns a copy of the first match in display order.
std::optional<CharacterEntry> CharacterCatalog::find(const std::string& id) const {
    for (const auto& entry : allCases())
        if (entry.id == id) return entry;
    return std::nullopt;
}

std::set<std::string> CharacterCatalog::ids() const {
    std::set<std::string> result;
    for (const auto& entry : allCases())
        result.insert(entry.id);
    return result;
}

CompanionCatalog::CompanionCatalog() : CompanionCatalog(Companion::allCases(), Companion::policy()) {}

CompanionCatalog::CompanionCatalog(const std::vector<Companion>& companions, const CharacterBuildPolicy& policy)
    : includeIntern_(policy.includeIntern) {
    for (const auto& companion : companions) {
        const auto preview = companion.previewURL();
        // The values follow the field order of CharacterEntry, so a field moved there must move
        // here too.
        entries_.push_back(
            {companion.rawValue(), companion.manifest().name, companion.pack() != nullptr, companion.manifest().role,
             preview ? std::optional<std::string>(preview->string()) : std::nullopt,
             companion.manifest().uses(CharacterManifest::Behaviour::timer), companion.artworkResourceName()});
    }
}

} // namespace quillabode
