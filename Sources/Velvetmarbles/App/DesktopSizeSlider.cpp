// The settings window's size slider: a live preview while it is held that eases toward the crisp height, and a
// short settle when it is let go, committed once.
#include "App/DesktopSizes.hpp"

#include "App/AppEnvironment.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/DesktopSizeTransition.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterHost.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

// Carries one slider hold from the first movement to a stored height. editSizeSlider(true) starts
// a 60 Hz timer; requestSizePreview only records the wanted height, and sizePreviewTick turns it
// into a crisp target and moves the drawn height toward it through previewSize. Letting go swaps
// that timer for sizeReleaseTick, which runs the settling move until finishSizePreview stores the
// height and lays the character out from it. Both phases use sizePreviewTimer_, so one has to be
// cancelled before the other starts. While applyingSize_ is set, recordDesktopAnchor and
// desktopBackingChanged return early.
void DesktopSizes::previewSize(double height) {
    if (!host() || !host()->activeID()) return;
    sizePreview_.display(height);
    applyingSize_ = true;
    applyDesktopHeight(active(), height);
    applyingSize_ = false;
    // The slider shows where the preview is heading.
    ctx_.showSliderHeight(sizeTarget_.value_or(height));
    ctx_.anchorDesktopAttachments();
}

void DesktopSizes::editSizeSlider(bool editing) {
    if (editing == sizePreview_.isEditing) return;
    const std::string id = active();
    if (editing) {
        finishArrangement();
        if (ctx_.env.defaults.number("collection.arrangeCompactHeight").value_or(0) > 0) restoreNormalSizes();
        ctx_.env.defaults.remove("dedazud." + id + ".arrangeHeight");
        // A release that is still settling commits its height here, before begin() opens a new
        // preview and the timer is replaced.
        finishSizePreview();
        sizePreview_.begin();
        sizeTarget_.reset();
        sizePreviewTimer_ = ctx_.env.scheduler.every(
            1.0 / 60, lifetime_.weakly([](DesktopSizes& self) { self.sizePreviewTick(); }), TimerPrecision::precise);
        return;
    }
    sizePreview_.end();
    // Picks up a request made after the last tick, which no later tick would take.
    if (const auto pending = sizePreview_.takePending()) sizeTarget_ = crispVisibleHeight(*pending);
    sizePreviewTimer_.cancel();
    const auto displayed = sizePreview_.displayedHeight;
    if (!displayed) return;
    const double target = sizeTarget_.value_or(crispVisibleHeight(*displayed));
    sizeTarget_.reset();
    sizePreview_.releaseHeight = target;
    sizeReleaseFrom_ = *displayed;
    // The breathing guide and the focus light each have a reduce-motion preference of their own.
    const bool reduced = systemReducesMotion() || (id == CharacterID::breathingGuide && ctx_.vida.reduceMotion()) ||
                         (id == CharacterID::focusLight && ctx_.focusLightReducesMotion);
    if (reduced) {
        finishSizePreview();
        return;
    }
    sizeReleaseStart_ = ctx_.env.clock.uptime();
    sizePreviewTimer_ = ctx_.env.scheduler.every(
        1.0 / 60, lifetime_.weakly([](DesktopSizes& self) { self.sizeReleaseTick(); }), TimerPrecision::precise);
}

void DesktopSizes::requestSizePreview(double height) {
    // The finite test comes first because std::clamp hands NaN back unchanged: 700 becomes 600,
    // while NaN and infinity become 320.
    sizePreview_.request(std::isfinite(height) ? std::clamp(height, DesktopSize::minimum, DesktopSize::maximum)
                                               : DesktopSize::standard);
}

void DesktopSizes::sizePreviewTick() {
    if (const auto pending = sizePreview_.takePending()) sizeTarget_ = crispVisibleHeight(*pending);
    if (!sizeTarget_) return;
    const double target = *sizeTarget_;
    const double from = sizePreview_.displayedHeight.value_or(desktopHeight().value_or(target));
    if (from == target) return;
    const double distance = target - from;
    // Each tick covers 35% of what is left: from 200 toward 300 it draws 235, then 257.75. That
    // alone would keep falling short, so the last quarter point is jumped.
    const double next = std::abs(distance) <= 0.25 || systemReducesMotion() ? target : from + distance * 0.35;
    previewSize(next);
}

void DesktopSizes::sizeReleaseTick() {
    const double elapsed = ctx_.env.clock.uptime() - sizeReleaseStart_;
    if (elapsed >= DesktopSizeTransition::duration || !sizePreview_.releaseHeight) {
        finishSizePreview();
        return;
    }
    previewSize(DesktopSizeTransition{sizeReleaseFrom_, *sizePreview_.releaseHeight}.height(elapsed));
}

void DesktopSizes::finishSizePreview() {
    sizePreviewTimer_.cancel();
    const bool released = sizePreview_.releaseHeight.has_value();
    sizeTarget_.reset();
    const auto final = sizePreview_.finish();
    if (!final) return;
    // A preview ended without a release may stand between crisp heights and is rounded here; a
    // released one was already given a crisp target.
    const double height = released ? *final : crispVisibleHeight(*final);
    const std::string id = active();
    // Stored first, because applyDesktopHeight without a preview reads the height back from the
    // settings.
    ctx_.env.defaults.setNumber("dedazud." + id + ".desktopHeight", height);
    applyingSize_ = true;
    applyDesktopHeight(id, std::nullopt);
    applyingSize_ = false;
    recordDesktopAnchor();
    ctx_.refreshLibrary();
    ctx_.quickActions.update();
}

} // namespace quillabode
