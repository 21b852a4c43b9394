/*
 * Chooses a pack character's ability by comparing its id with fixed ids in turn; the first match
 * calls that ability's virtual factory, so subclasses decide what is built but not which id gets
 * it.
 */
#include "App/AppNeighbours.hpp"

#include "Characters/Companion.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "DevWatch/DevWatchController.hpp"
#include "Dodi/DodiAbility.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "Ledger/VerivuController.hpp"
#include "NowPlaying/ZeredoAbility.hpp"
#include "Snake/SnakeAbility.hpp"

namespace quillabode {

// The includes above are needed here: each factory's shared pointer converts to the base type only
// when the derived class is complete.
std::shared_ptr<ManifestCharacterAbility>
AppNeighbours::makeAbility(const std::string& characterID, std::weak_ptr<ManifestCharacterController> runtime) {
    // The ids match exactly.
    if (characterID == CharacterID::calendarAssistant) return makeCustomerInternAbility(std::move(runtime));
    // Every branch that moves the weak pointer also returns, so it is moved at most once.
    if (characterID == CharacterID::clock) return makeClockCharacter(std::move(runtime));
    if (characterID == CharacterID::dancer) return makeZeredoAbility(std::move(runtime));
    if (characterID == CharacterID::meter) return makeDodiAbility(std::move(runtime));
    if (characterID == CharacterID::devWatch) return makeDevWatchController(std::move(runtime));
    if (characterID == CharacterID::ledger) return makeVerivuController(std::move(runtime));
    if (characterID == CharacterID::snake) return makeSnakeAbility(std::move(runtime));
    // Callers must expect null here.
    return nullptr;
}

} // namespace quillabode
