/*
 * Turns edits from the settings page into changes of one preferences value. Each setter copies the
 * current preferences, alters the copy and passes it to commit, which normalises, publishes and
 * reports it, so no half-made edit is ever visible. The hold hint takes a shorter path of its own.
 * The session is only compared with the chosen rhythm, never changed here.
 */
#include "Breathing/VidaSettingsModel.hpp"

#include "Breathing/BreathingSettings.hpp"

#include <cmath>

namespace quillabode {

VidaSettingsModel::LengthRow VidaSettingsModel::lengthRow(int index, BreathingMode mode) {
    switch (index) {
    case 0: return {"Inhale", 2, 8};
    case 1: return {mode == BreathingMode::reset ? "Top-up" : "Hold in", 0, 8};
    case 2: return {"Exhale", 2, 12};
    // Any index other than 0, 1 or 2 lands here, as it does in both switches of phase.
    default: return {"Hold out", 0, 8};
    }
}

VidaSettingsModel::VidaSettingsModel()
    : preferences(*this, VidaPreferences()),
      session(*this, BreathingSession(settings(BreathingMode::calm), BreathingSession::maximumSettlingDuration)) {}

// The order matters: normalising first means that observers and onChange see the corrected value.
// onChange runs on every commit, even when the new value equals the old one.
void VidaSettingsModel::commit(VidaPreferences next) {
    next.normalize();
    preferences = next;
    if (onChange) onChange(preferences.get());
}

void VidaSettingsModel::selectMode(BreathingMode mode) {
    VidaPreferences next = preferences.get();
    next.mode = mode;
    // Custom starts from the lengths of the previous mode, so only the top-up has to go. A preset
    // replaces the whole rhythm, including lengths edited by hand.
    if (mode == BreathingMode::custom)
        next.rhythm.sip = 0;
    else
        next.rhythm = settings(mode);
    commit(next);
}

Binding<double> VidaSettingsModel::phase(int index) {
    return Binding<double>{[this, index] {
                               const BreathingSettings& rhythm = preferences->rhythm;
                               switch (index) {
                               case 0: return rhythm.inhale;
                               // The second row has two meanings: it shows sip in the reset mode
                               // and hold in the others.
                               case 1: return preferences->mode == BreathingMode::reset ? rhythm.sip : rhythm.hold;
                               case 2: return rhythm.exhale;
                               default: return rhythm.rest;
                               }
                           },
                           [this, index](double value) {
                               const LengthRow row = lengthRow(index, preferences->mode);
                               // Both bounds are allowed, so an inhale of 2 or 8 passes and 8.5 is
                               // ignored.
                               if (!std::isfinite(value) || value < row.lower || value > row.upper) return;
                               // Doubling makes half-second steps whole: 4.5 becomes 9 and passes,
                               // 4.25 becomes 8.5 and is dropped.
                               if (std::fmod(value * 2, 1.0) != 0) return;
                               VidaPreferences next = preferences.get();
                               switch (index) {
                               case 0: next.rhythm.inhale = value; break;
                               case 1: next.rhythm.hold = value; break;
                               case 2: next.rhythm.exhale = value; break;
                               default: next.rhythm.rest = value; break;
                               }
                               commit(next);
                           },
                           this};
}

Binding<bool> VidaSettingsModel::binding(bool VidaPreferences::*field) {
    return Binding<bool>{[this, field] { return preferences.get().*field; },
                         [this, field](bool value) {
                             VidaPreferences next = preferences.get();
                             next.*field = value;
                             // Asking for a sound while muted would otherwise have no audible
                             // effect. Turning either one off leaves muted as it is.
                             if ((field == &VidaPreferences::voice || field == &VidaPreferences::breath) && value)
                                 next.muted = false;
                             commit(next);
                         },
                         this};
}

Binding<double> VidaSettingsModel::binding(double VidaPreferences::*field) {
    return Binding<double>{[this, field] { return preferences.get().*field; },
                           [this, field](double value) {
                               VidaPreferences next = preferences.get();
                               // The value goes in as it comes; any correction is left to
                               // normalize in commit.
                               next.*field = value;
                               commit(next);
                           },
                           this};
}

Binding<std::int64_t> VidaSettingsModel::binding(std::int64_t VidaPreferences::*field) {
    return Binding<std::int64_t>{[this, field] { return preferences.get().*field; },
                                 [this, field](std::int64_t value) {
                                     VidaPreferences next = preferences.get();
                                     next.*field = value;
                                     commit(next);
                                 },
                                 this};
}

bool VidaSettingsModel::changesPending() const {
    const BreathingStatus status = session->status();
    // With no session under way there is nothing for a change to wait for, whatever the rhythms
    // are.
    if (status != BreathingStatus::running && status != BreathingStatus::paused) return false;
    const BreathingSettings& a = session->settings();
    const BreathingSettings& b = preferences->rhythm;
    return a.inhale != b.inhale || a.hold != b.hold || a.exhale != b.exhale || a.rounds != b.rounds ||
           a.rest != b.rest || a.sip != b.sip;
}

void VidaSettingsModel::holdHintShown() {
    const VidaPreferences& current = preferences.get();
    // Writes at most once: after the flag is set, or for a rhythm without holds, nothing is
    // published or reported.
    if (current.hasSeenHoldHint || !(current.rhythm.hold > 0 || current.rhythm.rest > 0)) return;
    VidaPreferences next = current;
    next.hasSeenHoldHint = true;
    // Skips commit and its normalising, as only a flag differs from the value already stored.
    preferences = next;
    if (onChange) onChange(preferences.get());
}

int VidaSettingsModel::percent(double volume) {
    // Converting NaN or infinity to int is undefined, so these read as 0.
    if (!std::isfinite(volume)) return 0;
    // Cutting instead of rounding keeps 0.999 at 99, so 100 appears only at full volume.
    return static_cast<int>(std::trunc(volume * 100));
}

} // namespace quillabode
