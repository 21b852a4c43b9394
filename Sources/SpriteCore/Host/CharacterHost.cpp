/*
 * Changes the on-screen set, the focus and the visibility flag together, and calls the runtimes to
 * match. Operations update the set first and call runtimes only while the host is visible; a
 * hidden host just records the change until select or setVisible shows everything. Removing the
 * last character also hides the host.
 */
#include "Host/CharacterHost.hpp"

namespace quillabode {

// The id must have a runtime, since at() throws otherwise; add, swap and restore check this before
// an id enters the set.
void CharacterHost::show(const std::string& id) {
    auto& runtime = *runtimes_.at(id);
    runtime.prepareForActivation();
    runtime.activate();
}

void CharacterHost::hide(const std::string& id) { runtimes_.at(id)->deactivate(); }

void CharacterHost::showAll() {
    // Copy: a runtime's callbacks may reach back into the host.
    const auto ids = onScreen_.ids();
    for (const auto& id : ids)
        show(id);
}

bool CharacterHost::focus(const std::string& id) {
    if (!onScreen_.contains(id)) return false;
    activeID_ = id;
    return true;
}

bool CharacterHost::add(const std::string& id) {
    if (!isAvailable(id)) return false;
    if (!onScreen_.add(id)) return false;
    activeID_ = id;
    if (isVisible_) show(id);
    return true;
}

bool CharacterHost::remove(const std::string& id) {
    if (!onScreen_.remove(id)) return false;
    if (isVisible_) hide(id);
    if (activeID_ == id) {
        // With a, b, c on screen and c focused, removing c moves the focus to b.
        activeID_ = onScreen_.isEmpty() ? std::nullopt : std::optional<std::string>(onScreen_.ids().back());
    }
    if (onScreen_.isEmpty()) isVisible_ = false;
    return true;
}

bool CharacterHost::swap(const std::string& oldID, const std::string& newID) {
    if (!isAvailable(newID)) return false;
    if (!onScreen_.swap(oldID, newID)) return false;
    // Swapping a character for itself must not deactivate and reactivate it; it only takes the
    // focus.
    if (oldID != newID && isVisible_) {
        hide(oldID);
        show(newID);
    }
    activeID_ = newID;
    return true;
}

bool CharacterHost::select(const std::string& id) {
    if (!isAvailable(id)) return false;
    if (onScreen_.contains(id)) {
        focus(id);
    } else if (activeID_) {
        // The focused character is replaced, even when there is room for one more.
        if (!swap(*activeID_, id)) return false;
    } else if (!add(id)) {
        return false;
    }
    // While hidden, the swap or add above activated nothing, so showAll activates each character
    // once.
    if (!onScreen_.isEmpty() && !isVisible_) {
        isVisible_ = true;
        showAll();
    }
    return true;
}

void CharacterHost::setVisible(bool visible) {
    if (onScreen_.isEmpty() || visible == isVisible_) return;
    isVisible_ = visible;
    if (visible) {
        showAll();
    } else {
        const auto ids = onScreen_.ids();
        for (const auto& id : ids)
            hide(id);
    }
}

void CharacterHost::shutdown() {
    // Returning early when already hidden keeps runtimes from being deactivated twice.
    if (onScreen_.isEmpty() || !isVisible_) return;
    isVisible_ = false;
    const auto ids = onScreen_.ids();
    for (const auto& id : ids)
        hide(id);
}

void CharacterHost::restore(const OnScreenSet& set, const std::optional<std::string>& focused) {
    // Must come before the set is replaced, because hiding walks the old ids.
    shutdown();
    std::vector<std::string> kept;
    for (const auto& id : set.ids())
        if (isAvailable(id)) kept.push_back(id);
    onScreen_ = OnScreenSet(kept);
    if (focused && onScreen_.contains(*focused)) {
        activeID_ = focused;
    } else {
        activeID_ = onScreen_.isEmpty() ? std::nullopt : std::optional<std::string>(onScreen_.ids().back());
    }
    // The host stays hidden here, as shutdown has left it.
    if (onScreen_.isEmpty()) return;
    isVisible_ = true;
    showAll();
}

} // namespace quillabode
