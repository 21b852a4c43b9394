#pragma once

#include "Breathing/BreathingMode.hpp"
#include "Breathing/BreathingSession.hpp"
#include "Breathing/VidaPreferences.hpp"
#include "Settings/Observable.hpp"

#include <functional>

namespace quillabode {

/// What Vida's settings page shows and edits: a copy of her preferences and of her session. Every edit is
/// normalised, published and handed on; the page itself cannot store a bad value.
class VidaSettingsModel : public ObservableObject {
public:
    /// The length rows, by index: inhale, hold (the top-up in the reset mode), exhale, rest.
    struct LengthRow {
        const char* title;
        double lower;
        double upper;
    };
    static LengthRow lengthRow(int index, BreathingMode mode);

    VidaSettingsModel();

    Published<VidaPreferences> preferences;
    /// The guide's current session; only the note about pending changes reads it.
    Published<BreathingSession> session;
    std::function<void(const VidaPreferences&)> onChange;
    /// Set by the application to bring out the guide's controls; the page itself never calls it.
    std::function<void()> onControls;

    /// A preset brings its rhythm; custom keeps the current lengths without the top-up.
    void selectMode(BreathingMode mode);
    /// The length of row 0 … 3. A written value outside the row's range, not finite or off the half-second
    /// steps is ignored.
    Binding<double> phase(int index);
    /// A field; turning voice or breath on also unmutes.
    Binding<bool> binding(bool VidaPreferences::*field);
    Binding<double> binding(double VidaPreferences::*field);
    Binding<std::int64_t> binding(std::int64_t VidaPreferences::*field);

    /// A running or paused session with another rhythm than the one chosen: changes wait for the next one.
    bool changesPending() const;
    /// The hint about holds came on screen: it is marked seen once.
    void holdHintShown();
    /// The volume as the page writes it: a whole percentage, cut toward zero.
    static int percent(double volume);

private:
    void commit(VidaPreferences preferences);
};

} // namespace quillabode
