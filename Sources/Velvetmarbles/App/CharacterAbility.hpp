#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"

#include <map>
#include <memory>
#include <string>

namespace quillabode {

/// The ability of the character's pack runtime; none for a character without a pack or a pack without one.
inline ManifestCharacterAbility*
characterAbility(const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& runtimes,
                 const std::string& characterID) {
    const auto runtime = runtimes.find(characterID);
    return runtime == runtimes.end() ? nullptr : runtime->second->ability();
}

/// One of the small interfaces an ability may have beside the shared one (the dancer's player controls, the
/// meter's usage content); none when the ability has no such part.
template <typename Part> Part* abilityPart(ManifestCharacterAbility* ability) { return dynamic_cast<Part*>(ability); }

/// That part of the character's ability; none for a character without one.
template <typename Part>
Part* abilityPart(const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& runtimes,
                  const std::string& characterID) {
    return abilityPart<Part>(characterAbility(runtimes, characterID));
}

/// Whether one of the character's ability panels is open beside it.
inline bool abilityPanelOpen(const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& runtimes,
                             const std::string& characterID) {
    const auto* ability = characterAbility(runtimes, characterID);
    return ability && ability->panelOpen();
}

} // namespace quillabode
