#pragma once

#include "Characters/ManifestCharacterController.hpp"

#include <map>
#include <memory>
#include <string>

namespace quillabode {

/// The character's ability when its pack runtime hosts one of exactly that class; none otherwise, so at most
/// one class answers for a character.
template <typename Ability>
Ability* activeAbility(const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& runtimes,
                       const std::string& characterID) {
    const auto runtime = runtimes.find(characterID);
    if (runtime == runtimes.end()) return nullptr;
    return dynamic_cast<Ability*>(runtime->second->ability());
}

} // namespace quillabode
