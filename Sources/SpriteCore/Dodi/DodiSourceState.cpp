/*
 * Maps source states to their words and back; reading compares against the words toString gives,
 * so each word is spelled in one place.
 */
#include "Dodi/DodiSourceState.hpp"

namespace quillabode {

std::string_view toString(DodiSourceState state) {
    switch (state) {
    case DodiSourceState::ready: return "ready";
    case DodiSourceState::missing: return "missing";
    case DodiSourceState::unreadable: return "unreadable";
    case DodiSourceState::loading: return "loading";
    case DodiSourceState::partial: return "partial";
    }
    return "ready";
}

std::optional<DodiSourceState> dodiSourceStateFromString(std::string_view raw) {
    // A state added to the enum must join this list too, or its word reads back as nullopt.
    for (auto state : {DodiSourceState::ready, DodiSourceState::missing, DodiSourceState::unreadable,
                       DodiSourceState::loading, DodiSourceState::partial}) {
        if (toString(state) == raw) return state;
    }
    return std::nullopt;
}

} // namespace quillabode
