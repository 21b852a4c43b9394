#pragma once

#include <memory>
#include <utility>

namespace quillabode::orlek {

/// A callback for `owner` that does nothing once `alive`, a token the owner drops first as it goes, is gone;
/// otherwise it calls `body` with the owner and the callback's own arguments.
template <typename Owner, typename Body> auto guarded(const std::shared_ptr<bool>& alive, Owner& owner, Body body) {
    return [alive = std::weak_ptr<bool>(alive), owner = &owner, body = std::move(body)](auto&&... arguments) {
        if (alive.lock()) body(*owner, std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace quillabode::orlek
