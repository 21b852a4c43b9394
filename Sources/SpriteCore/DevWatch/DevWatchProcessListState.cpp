/*
 * Chooses the title and hint shown for an empty process list; the constructor picks the case and
 * both texts follow from it.
 */
#include "DevWatch/DevWatchProcessListState.hpp"

namespace quillabode {

// None is tested before the value is read: none gives reading, true available and false
// unavailable.
DevWatchProcessListState::DevWatchProcessListState(std::optional<bool> enumerationSucceeded)
    : state_(!enumerationSucceeded   ? Case::reading
             : *enumerationSucceeded ? Case::available
                                     : Case::unavailable) {}

std::string DevWatchProcessListState::emptyTitle() const {
    switch (state_) {
    case Case::reading: return "Reading your processes…";
    case Case::available: return "Nothing running";
    case Case::unavailable: return "Process list unavailable";
    }
    return {};
}

std::string DevWatchProcessListState::emptyDetail() const {
    return state_ == Case::available ? "Start a dev server and it shows up here." : "";
}

} // namespace quillabode
