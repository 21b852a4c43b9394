/*
 * Keeps the time of a breathing exercise and derives from it the round, the phase and how far the
 * breath is expanded. Time is held as accumulated seconds plus, while running, the stretch since
 * startedAt_; elapsed joins the two, and the other queries build on it. Nothing advances by
 * itself: callers pass the current time, and tick must be called for a session to become completed
 * once its time is up.
 */
#include "Breathing/BreathingSession.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillabode {

std::string_view toString(BreathingStatus status) {
    switch (status) {
    case BreathingStatus::idle: return "idle";
    case BreathingStatus::running: return "running";
    case BreathingStatus::paused: return "paused";
    case BreathingStatus::completed: return "completed";
    }
    return "idle";
}

std::optional<BreathingStatus> breathingStatusFromString(std::string_view raw) {
    for (const auto status :
         {BreathingStatus::idle, BreathingStatus::running, BreathingStatus::paused, BreathingStatus::completed})
        if (toString(status) == raw) return status;
    return std::nullopt;
}

namespace {

// An unusable length falls back to the maximum, not to 0. Adding 0.0 turns a negative zero into a
// plain zero.
double clampSettle(double seconds) {
    if (!std::isfinite(seconds)) return BreathingSession::maximumSettlingDuration;
    return std::clamp(seconds, 0.0, BreathingSession::maximumSettlingDuration) + 0.0;
}

/// Clamps into [0, upper]; anything that is not a number counts as 0.
double clampTime(double seconds, double upper) {
    if (!(seconds > 0)) return 0;
    return std::min(seconds, upper);
}

} // namespace

BreathingSession::BreathingSession(const BreathingSettings& settings, double settlingDuration)
    : settings_(settings.normalized()), settlingDuration_(clampSettle(settlingDuration)) {}

// Status, start and accumulated time are taken over unchecked; only the settings and the settling
// time are cleaned, by the constructor. normalizeForRestore brings the rest into range.
BreathingSession BreathingSession::fromStoredFields(const BreathingSettings& settings, BreathingStatus status,
                                                    std::optional<Date> startedAt, double accumulatedSeconds,
                                                    double settlingDuration) {
    BreathingSession session(settings, settlingDuration);
    session.status_ = status;
    session.startedAt_ = startedAt;
    session.accumulatedSeconds_ = accumulatedSeconds;
    return session;
}

double BreathingSession::totalDuration() const { return settlingDuration_ + settings_.totalDuration(); }

void BreathingSession::start(Date at) {
    // A completed session needs reset before it can start again. Resuming from a pause keeps the
    // accumulated seconds, so the session goes on where it stopped.
    if (status_ != BreathingStatus::idle && status_ != BreathingStatus::paused) return;
    status_ = BreathingStatus::running;
    startedAt_ = at;
}

void BreathingSession::pause(Date at) {
    if (status_ != BreathingStatus::running) return;
    // Must come before the start and status change, because elapsed counts the live stretch only
    // while the session is running.
    accumulatedSeconds_ = elapsed(at);
    startedAt_.reset();
    // A pause that comes after the time is up completes the session, and a later tick then returns
    // false.
    status_ = totalDuration() <= accumulatedSeconds_ ? BreathingStatus::completed : BreathingStatus::paused;
}

// True only for the call that completes the session, so a caller can react to the end once.
bool BreathingSession::tick(Date at) {
    if (status_ != BreathingStatus::running) return false;
    if (totalDuration() > elapsed(at)) return false;
    accumulatedSeconds_ = totalDuration();
    startedAt_.reset();
    status_ = BreathingStatus::completed;
    return true;
}

void BreathingSession::reset() {
    status_ = BreathingStatus::idle;
    startedAt_.reset();
    accumulatedSeconds_ = 0;
}

double BreathingSession::elapsed(Date at) const {
    double live = 0;
    // If the clock went back, the live stretch counts as 0 and the accumulated time is kept. With
    // 20 s accumulated and a start 5 s ago the result is 25, capped at the total.
    if (status_ == BreathingStatus::running && startedAt_) live = clampTime(at - *startedAt_, totalDuration());
    return clampTime(live + accumulatedSeconds_, totalDuration());
}

double BreathingSession::breathingElapsed(Date at) const { return std::max(elapsed(at) - settlingDuration_, 0.0); }

// Counts from 1. With 16 s cycles and four rounds, 35 s of breathing gives floor(2.19) + 1 = 3,
// while the very end at 64 s would give 5 and is cut to 4.
std::int64_t BreathingSession::round(Date at) const {
    const double completedCycles = std::floor(breathingElapsed(at) / settings_.cycleDuration());
    // Elapsed time never passes the end, so this stays within rounds + 1 before the min.
    return std::min(static_cast<std::int64_t>(completedCycles) + 1, settings_.rounds);
}

bool BreathingSession::hasRunOut(double elapsedSeconds) const {
    return settlingDuration_ + settings_.totalDuration() <= elapsedSeconds;
}

double BreathingSession::cycleTime(double elapsedSeconds) const {
    return std::fmod(std::max(elapsedSeconds - settlingDuration_, 0.0), settings_.cycleDuration());
}

// Each phase includes its start and excludes its end, so a phase of length 0 is skipped. With
// inhale 4, sip 0 and hold 4, a cycle time of 4 is already the hold.
BreathingPhase BreathingSession::phaseForElapsed(double e) const {
    if (e < settlingDuration_) return BreathingPhase::settle;
    // At the very end the cycle time wraps to 0, which would read as a new inhale. Reporting a
    // finished exhale keeps the breath empty instead.
    if (hasRunOut(e)) return BreathingPhase::exhale;
    const double t = cycleTime(e);
    const BreathingSettings& s = settings_;
    if (t < s.inhale) return BreathingPhase::inhale;
    if (t < s.inhale + s.sip) return BreathingPhase::sip;
    if (t < s.inhale + s.sip + s.hold) return BreathingPhase::hold;
    if (t < s.inhale + s.sip + s.hold + s.exhale) return BreathingPhase::exhale;
    return BreathingPhase::rest;
}

BreathingPhase BreathingSession::phase(Date at) const { return phaseForElapsed(elapsed(at)); }

double BreathingSession::phaseDuration(Date at) const {
    const BreathingPhase current = phase(at);
    return current == BreathingPhase::settle ? settlingDuration_ : settings_.duration(current);
}

double BreathingSession::progressForElapsed(double e) const {
    if (hasRunOut(e)) return 1.0;
    const BreathingPhase current = phaseForElapsed(e);
    // The settle phase is only reported when the elapsed time is below its length, so the divisor
    // is above 0 here.
    if (current == BreathingPhase::settle) return e / settlingDuration_;
    const double length = settings_.duration(current);
    if (!(length > 0)) return 1.0;
    // With an offset of 4 and a length of 4, cycle time 6 gives 0.5. The clamp absorbs rounding at
    // the phase borders.
    return std::clamp((cycleTime(e) - settings_.offset(current)) / length, 0.0, 1.0);
}

double BreathingSession::phaseProgress(Date at) const { return progressForElapsed(elapsed(at)); }

double BreathingSession::expansion(Date at) const {
    const double e = elapsed(at);
    // A cosine curve that starts and ends gently: progress 0.25 gives about 0.146, 0.5 gives 0.5.
    const double eased = (1 - std::cos(std::numbers::pi * progressForElapsed(e))) / 2;
    switch (phaseForElapsed(e)) {
    case BreathingPhase::settle: return 0;
    // When a sip follows, the inhale stops at 0.72 and the sip carries on from there to 1, so the
    // two values must stay matched or the expansion would jump.
    case BreathingPhase::inhale: return settings_.sip > 0 ? eased * 0.72 : eased;
    case BreathingPhase::sip: return 0.72 + 0.28 * eased;
    case BreathingPhase::hold: return 1;
    case BreathingPhase::exhale: return 1 - eased;
    case BreathingPhase::rest: return 0;
    }
    return 0;
}

// Works on a copy, so this session keeps running. A session that is not running is copied
// unchanged.
BreathingSession BreathingSession::pausedSnapshot(Date at) const {
    BreathingSession copy = *this;
    copy.pause(at);
    return copy;
}

// Makes stored fields consistent. The settings and settling time come first because the total
// depends on them. A running session returns as paused with only its accumulated seconds; the time
// since its stored start is not counted.
void BreathingSession::normalizeForRestore() {
    settings_ = settings_.normalized();
    settlingDuration_ = clampSettle(settlingDuration_);
    const double total = totalDuration();
    accumulatedSeconds_ = std::isfinite(accumulatedSeconds_) ? std::clamp(accumulatedSeconds_, 0.0, total) + 0.0 : 0.0;
    startedAt_.reset();
    if (status_ == BreathingStatus::running) status_ = BreathingStatus::paused;
    // Tested before idle, so an idle session whose accumulated time reaches the total becomes
    // completed, while one below it goes back to 0.
    if (status_ == BreathingStatus::completed || total <= accumulatedSeconds_) {
        status_ = BreathingStatus::completed;
        accumulatedSeconds_ = total;
    } else if (status_ == BreathingStatus::idle) {
        accumulatedSeconds_ = 0;
    }
}

} // namespace quillabode
