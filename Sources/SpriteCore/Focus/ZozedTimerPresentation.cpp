/*
 * Maps a timer's phase and status to what the focus light shows: a lamp colour, whether it pulses,
 * a status line and the label of the main button. It also converts pause reasons to and from their
 * text forms. Everything is computed from the arguments, with no state kept between calls.
 */
#include "Focus/ZozedTimerPresentation.hpp"

namespace quillabode {

std::string_view toString(ZozedPauseReason reason) { return reason == ZozedPauseReason::hidden ? "hidden" : "asleep"; }

std::optional<ZozedPauseReason> zozedPauseReasonFromString(std::string_view raw) {
    if (raw == "hidden") return ZozedPauseReason::hidden;
    if (raw == "asleep") return ZozedPauseReason::asleep;
    return std::nullopt;
}

std::string_view title(ZozedPauseReason reason) {
    return reason == ZozedPauseReason::hidden ? "Paused while hidden" : "Paused while asleep";
}

ZozedTimerPresentation::Color ZozedTimerPresentation::color(Light light) {
    switch (light) {
    case Light::red: return {1.0, 0.31, 0.27};
    case Light::amber: return {1.0, 0.76, 0.25};
    case Light::green: return {47.0 / 255.0, 198.0 / 255.0, 160.0 / 255.0};
    }
    // Reached only by a value outside the enumerators; it repeats amber, the default light.
    return {1.0, 0.76, 0.25};
}

namespace {

// The presentation's own phase names, which differ from the timer's titles.
std::string phaseName(TimerPhase phase) {
    switch (phase) {
    case TimerPhase::focus: return "Focus";
    case TimerPhase::shortBreak: return "Short rest";
    case TimerPhase::longBreak: return "Long rest";
    }
    return "Focus";
}

} // namespace

// An idle timer looks the same in every phase, and only a paused one pulses.
ZozedTimerPresentation::ZozedTimerPresentation(TimerPhase phase, TimerStatus status,
                                               std::optional<ZozedPauseReason> pauseReason) {
    switch (status) {
    case TimerStatus::idle:
        light = Light::amber;
        statusTitle = "Ready for focus";
        primaryTitle = "Start focus";
        break;
    case TimerStatus::running:
        light = phase == TimerPhase::focus ? Light::red : Light::green;
        statusTitle = phaseName(phase);
        primaryTitle = "Pause";
        break;
    case TimerStatus::paused:
        light = Light::amber;
        pulses = true;
        // A pause reason replaces the phase name entirely: a short break paused without a reason
        // reads "Short rest paused", with the reason hidden it reads "Paused while hidden".
        statusTitle = pauseReason ? std::string(title(*pauseReason)) : phaseName(phase) + " paused";
        primaryTitle = "Resume";
        break;
    // The button names what follows, so a finished focus offers a rest in green, while either
    // finished rest offers focus in amber.
    case TimerStatus::completed:
        if (phase == TimerPhase::focus) {
            light = Light::green;
            statusTitle = "Focus complete";
            primaryTitle = "Start rest";
        } else {
            light = Light::amber;
            statusTitle = phaseName(phase) + " complete";
            primaryTitle = "Start focus";
        }
        break;
    }
}

// With no reason passed, a paused timer is titled by its phase.
ZozedTimerPresentation zozedPresentation(const FocusTimer& timer) {
    return ZozedTimerPresentation(timer.phase(), timer.status(), std::nullopt);
}

} // namespace quillabode
