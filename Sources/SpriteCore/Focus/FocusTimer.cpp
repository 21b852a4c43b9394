/*
 * Keeps a focus and break timer as a small state machine that never reads a clock: callers pass
 * the time in. While running, the deadline is the truth and the remaining seconds are a copy
 * refreshed by tick(); otherwise the deadline is absent and the stored seconds count. Phases end
 * through complete(), which counts focus sessions, and new ones begin through startPhase() with
 * the length that nextPhase() and the settings give. State built by fromStoredFields() is taken
 * unchecked, so normalize() has to run before it is relied on.
 */
#include "Focus/FocusTimer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillabode {

std::string_view toString(TimerPhase phase) {
    switch (phase) {
    case TimerPhase::focus: return "focus";
    case TimerPhase::shortBreak: return "shortBreak";
    case TimerPhase::longBreak: return "longBreak";
    }
    return "focus";
}

std::optional<TimerPhase> timerPhaseFromString(std::string_view raw) {
    for (TimerPhase phase : allTimerPhases)
        if (toString(phase) == raw) return phase;
    return std::nullopt;
}

std::string_view title(TimerPhase phase) {
    switch (phase) {
    case TimerPhase::focus: return "Focus";
    case TimerPhase::shortBreak: return "Short break";
    case TimerPhase::longBreak: return "Long break";
    }
    return "Focus";
}

std::string_view toString(TimerStatus status) {
    switch (status) {
    case TimerStatus::idle: return "idle";
    case TimerStatus::running: return "running";
    case TimerStatus::paused: return "paused";
    case TimerStatus::completed: return "completed";
    }
    return "idle";
}

std::optional<TimerStatus> timerStatusFromString(std::string_view raw) {
    for (TimerStatus status : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused, TimerStatus::completed})
        if (toString(status) == raw) return status;
    return std::nullopt;
}

// Out-of-range values move to the nearest limit instead of being refused: a focus of 500 minutes
// becomes 120, and 0 becomes 1. The lower limit of 1 for `every` also keeps it usable as a
// divisor.
TimerSettings TimerSettings::clamped(std::int64_t focus, std::int64_t shortBreak, std::int64_t longBreak,
                                     std::int64_t every, bool automatic) {
    return TimerSettings{std::clamp<std::int64_t>(focus, 1, 120), std::clamp<std::int64_t>(shortBreak, 1, 60),
                         std::clamp<std::int64_t>(longBreak, 1, 120), std::clamp<std::int64_t>(every, 1, 12),
                         automatic};
}

TimerSettings TimerSettings::sanitized() const {
    return clamped(focusMinutes, shortBreakMinutes, longBreakMinutes, longBreakEvery, startRestsAutomatically);
}

double TimerSettings::duration(TimerPhase phase) const {
    const TimerSettings clean = sanitized();
    switch (phase) {
    case TimerPhase::focus: return static_cast<double>(clean.focusMinutes) * 60.0;
    case TimerPhase::shortBreak: return static_cast<double>(clean.shortBreakMinutes) * 60.0;
    case TimerPhase::longBreak: return static_cast<double>(clean.longBreakMinutes) * 60.0;
    }
    return 1500;
}

FocusTimer::FocusTimer(TimerSettings settings) : settings_(settings.sanitized()) {
    phaseDuration_ = settings_.duration(TimerPhase::focus);
    remainingSeconds_ = phaseDuration_;
}

FocusTimer FocusTimer::fromStoredFields(TimerSettings settings, TimerPhase phase, TimerStatus status,
                                        double remainingSeconds, std::int64_t completedFocusSessions,
                                        std::optional<Date> deadline, double phaseDuration) {
    // The constructor cleans the settings and sets a fresh focus phase; the assignments below
    // overwrite all of that with the raw stored values.
    FocusTimer timer(settings);
    timer.settings_ = settings;
    timer.phase_ = phase;
    timer.status_ = status;
    timer.remainingSeconds_ = remainingSeconds;
    timer.completedFocusSessions_ = completedFocusSessions;
    timer.deadline_ = deadline;
    timer.phaseDuration_ = phaseDuration;
    return timer;
}

// Completing twice counts once, because the second call returns at the status check. Breaks don't
// add to the count, which stops at the largest value instead of overflowing.
void FocusTimer::complete() {
    if (status_ == TimerStatus::completed) return;
    status_ = TimerStatus::completed;
    deadline_.reset();
    remainingSeconds_ = 0;
    if (phase_ == TimerPhase::focus && completedFocusSessions_ < std::numeric_limits<std::int64_t>::max())
        ++completedFocusSessions_;
}

// Relies on complete() having counted the focus session already. With a long break every 4, the
// counts 1, 2 and 3 give short breaks and 4 gives a long one, since 4 % 4 is 0.
TimerPhase FocusTimer::nextPhase() const {
    if (phase_ != TimerPhase::focus) return TimerPhase::focus;
    const std::int64_t every = std::clamp<std::int64_t>(settings_.longBreakEvery, 1, 12);
    return completedFocusSessions_ % every == 0 ? TimerPhase::longBreak : TimerPhase::shortBreak;
}

void FocusTimer::startPhase(TimerPhase phase, Date at) {
    phase_ = phase;
    phaseDuration_ = settings_.duration(phase);
    remainingSeconds_ = phaseDuration_;
    status_ = TimerStatus::running;
    deadline_ = at + phaseDuration_;
}

// Returns true just on the call that ends the phase; later calls find the status completed and
// return false. Running without a deadline can't be measured, so it turns into a pause.
bool FocusTimer::tick(Date at) {
    if (status_ != TimerStatus::running) return false;
    if (!deadline_) {
        status_ = TimerStatus::paused;
        return false;
    }
    double left = *deadline_ - at;
    if (std::isnan(left) || left < 0) left = 0;
    // If the clock was set back, the deadline can lie further away than the phase is long; the cap
    // keeps the remaining time within the phase.
    remainingSeconds_ = std::min(left, phaseDuration_);
    if (remainingSeconds_ <= 0) {
        complete();
        return true;
    }
    return false;
}

void FocusTimer::start(Date at) {
    switch (status_) {
    case TimerStatus::idle:
        status_ = TimerStatus::running;
        deadline_ = at + remainingSeconds_;
        break;
    case TimerStatus::paused: resume(at); break;
    case TimerStatus::completed: startPhase(nextPhase(), at); break;
    case TimerStatus::running: break;
    }
}

void FocusTimer::pause(Date at) {
    if (status_ != TimerStatus::running) return;
    // A phase whose deadline has already passed is completed here, not paused with nothing left.
    if (tick(at)) return;
    if (status_ != TimerStatus::running) return; // the tick found no deadline and paused already
    remainingSeconds_ = timeRemaining(at);
    deadline_.reset();
    status_ = TimerStatus::paused;
}

void FocusTimer::resume(Date at) {
    if (status_ != TimerStatus::paused) return;
    // Written as a negation so that NaN completes the phase as well as zero or less.
    if (!(remainingSeconds_ > 0)) {
        complete();
        return;
    }
    status_ = TimerStatus::running;
    deadline_ = at + remainingSeconds_;
}

void FocusTimer::startNext(Date at) {
    if (status_ == TimerStatus::completed) startPhase(nextPhase(), at);
}

void FocusTimer::reset() {
    phase_ = TimerPhase::focus;
    status_ = TimerStatus::idle;
    phaseDuration_ = settings_.duration(TimerPhase::focus);
    remainingSeconds_ = phaseDuration_;
    deadline_.reset();
}

// A phase that is running, paused or completed keeps its length; the new durations apply from the
// next phase or reset().
void FocusTimer::updateSettings(const TimerSettings& settings) {
    settings_ = settings.sanitized();
    if (status_ == TimerStatus::idle) {
        phaseDuration_ = settings_.duration(phase_);
        remainingSeconds_ = phaseDuration_;
    }
}

double FocusTimer::timeRemaining(Date at) const {
    if (status_ == TimerStatus::running && deadline_) {
        double left = *deadline_ - at;
        if (std::isnan(left) || left < 0) left = 0;
        return std::min(left, phaseDuration_);
    }
    return std::max(remainingSeconds_, 0.0);
}

// Shortly after a start the quotient is near 1 and progress near 0: with 375 of 1500 seconds left
// it is 1 - 0.25 = 0.75.
double FocusTimer::progress(Date at) const {
    if (!(phaseDuration_ > 0)) return 0;
    const double value = 1.0 - timeRemaining(at) / phaseDuration_;
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

std::optional<TimerPhase> FocusTimer::pendingPhase() const {
    if (status_ != TimerStatus::completed) return std::nullopt;
    return nextPhase();
}

// Repairs stored state in a fixed order: settings first, since the phase length may be taken from
// them, then the length, since it bounds the remaining seconds.
void FocusTimer::normalize(Date at) {
    settings_ = settings_.sanitized();
    if (completedFocusSessions_ < 0) completedFocusSessions_ = 0;
    // The upper limit of 7200 seconds is the longest duration the settings allow, 120 minutes.
    if (!std::isfinite(phaseDuration_) || phaseDuration_ < 1 || phaseDuration_ > 7200)
        phaseDuration_ = settings_.duration(phase_);
    if (!std::isfinite(remainingSeconds_)) remainingSeconds_ = phaseDuration_;
    remainingSeconds_ = std::clamp(remainingSeconds_, 0.0, phaseDuration_);
    switch (status_) {
    case TimerStatus::idle:
        deadline_.reset();
        phase_ = TimerPhase::focus;
        phaseDuration_ = settings_.duration(TimerPhase::focus);
        remainingSeconds_ = phaseDuration_;
        break;
    case TimerStatus::paused: deadline_.reset(); break;
    case TimerStatus::completed:
        deadline_.reset();
        remainingSeconds_ = 0;
        break;
    case TimerStatus::running:
        if (deadline_ && !deadline_->isFinite()) deadline_.reset();
        // A deadline further off than the whole phase can't be right, as after a clock set back.
        // With a 1500-second phase, 600 seconds stored and a deadline 4000 seconds away, it
        // becomes 600 seconds from now.
        if (deadline_ && *deadline_ - at > phaseDuration_) deadline_ = at + remainingSeconds_;
        // Completes a phase that ran out in the meantime, or pauses one whose deadline was dropped
        // above. The result is discarded, so the caller sees a completion only in the status.
        tick(at);
        break;
    }
}

void FocusTimer::startRestAutomatically(Date at) {
    if (status_ != TimerStatus::completed || phase_ != TimerPhase::focus || !settings_.startRestsAutomatically) return;
    if (const auto next = pendingPhase()) startPhase(*next, at);
}

bool FocusTimer::tickForZozed(Date at) {
    const bool completed = tick(at);
    if (completed) startRestAutomatically(at);
    return completed;
}

// Returns true when this action found a phase finished, so the caller can treat it like a
// completion from tickForZozed(). After a focus phase the rest may then already be running.
bool FocusTimer::performZozedPrimaryAction(Date at) {
    switch (status_) {
    case TimerStatus::idle: start(at); return false;
    case TimerStatus::running:
        if (tick(at)) {
            startRestAutomatically(at);
            return true;
        }
        pause(at);
        return false;
    case TimerStatus::paused:
        resume(at);
        // resume() completes instead of running when no time was left.
        if (status_ == TimerStatus::completed) {
            startRestAutomatically(at);
            return true;
        }
        return false;
    case TimerStatus::completed: start(at); return false;
    }
    return false;
}

// The order matters: pause() acts only on a running timer, so normalize() must first settle its
// deadline. A phase that has run out ends completed, and no rest is started from here.
void FocusTimer::prepareZozedForRelaunch(Date at) {
    normalize(at);
    pause(at);
}

} // namespace quillabode
