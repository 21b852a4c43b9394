/*
 * Switches between a wrapped character runtime and a still placeholder, driven by two flags:
 * visible, set by activate and deactivate, and paused, set by setPaused. The placeholder is shown
 * only while both hold; visible without paused runs the character instead. Pointer events on the
 * placeholder go to the owner's callbacks, which are looked up at each event and may be unset.
 */
#include "Remote/ControlledRuntime.hpp"

namespace quillabode {

ControlledRuntime::ControlledRuntime(std::shared_ptr<CharacterRuntime> runtime, std::string characterID,
                                     std::unique_ptr<RestingPlaceholder> placeholder)
    : runtime_(std::move(runtime)), characterID_(std::move(characterID)), placeholder_(std::move(placeholder)) {
    if (!placeholder_) return;
    // The placeholder lives and dies with this wrapper, which cannot move.
    placeholder_->onClick = [this] {
        if (click) click();
    };
    placeholder_->onMoved = [this](Point offset) {
        // The owner's callback runs first, so that syncArt then reads the geometry it may have
        // just changed.
        if (onMoved) onMoved(offset);
        syncArt();
    };
    placeholder_->onResize = [this](double change) {
        if (onResize) onResize(change);
        syncArt();
    };
    placeholder_->onMenu = [this](Point location) {
        if (menu) menu(location);
    };
}

void ControlledRuntime::prepareForActivation() {
    if (!paused_) runtime_->prepareForActivation();
}

void ControlledRuntime::activate() {
    visible_ = true;
    if (paused_) {
        showPlaceholder();
    } else {
        runtime_->activate();
    }
}

void ControlledRuntime::deactivate() {
    visible_ = false;
    if (placeholder_) placeholder_->orderOut();
    runtime_->deactivate();
}

void ControlledRuntime::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // While hidden only the flag changes; the next activate reads it and picks the character or
    // the placeholder.
    if (!visible_) return;
    if (paused) {
        runtime_->deactivate();
        showPlaceholder();
    } else {
        if (placeholder_) placeholder_->orderOut();
        runtime_->prepareForActivation();
        runtime_->activate();
    }
}

void ControlledRuntime::syncArt() {
    if (paused_ && visible_) showPlaceholder();
}

void ControlledRuntime::showPlaceholder() {
    if (!placeholder_) return;
    const Geometry place = geometry ? geometry() : Geometry{};
    placeholder_->show(place.frame, place.artwork);
}

} // namespace quillabode
