#pragma once

#include "Breathing/BreathingPhase.hpp"
#include "Breathing/BreathingSettings.hpp"
#include "Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillabode {

enum class BreathingStatus { idle, running, paused, completed };
std::string_view toString(BreathingStatus status);
std::optional<BreathingStatus> breathingStatusFromString(std::string_view raw);

/// One guided session: a settle of up to 3 s, then the rounds of its rhythm. It never reads a clock;
/// every question about time takes the instant, and none of them changes the session. It is running
/// exactly while startedAt is present.
class BreathingSession {
public:
    static constexpr double maximumSettlingDuration = 3.0;

    /// The calm rhythm with its six rounds after a 3 s settle, idle.
    BreathingSession() : BreathingSession(BreathingSettings(), maximumSettlingDuration) {}
    /// Idle; the settings are clamped and the settle is clamped to [0, 3] (not finite: 3).
    BreathingSession(const BreathingSettings& settings, double settlingDuration);

    /// A session as stored; run normalizeForRestore() on it before use.
    static BreathingSession fromStoredFields(const BreathingSettings& settings, BreathingStatus status,
                                             std::optional<Date> startedAt, double accumulatedSeconds,
                                             double settlingDuration);

    const BreathingSettings& settings() const { return settings_; }
    BreathingStatus status() const { return status_; }
    const std::optional<Date>& startedAt() const { return startedAt_; }
    double accumulatedSeconds() const { return accumulatedSeconds_; }
    double settlingDuration() const { return settlingDuration_; }

    bool isRunning() const { return status_ == BreathingStatus::running; }
    /// The settle plus every round.
    double totalDuration() const;

    /// From idle or paused: running from the instant. A running or completed session is left alone.
    void start(Date at);
    void resume(Date at) { start(at); }
    /// From running: paused with the time run so far, or completed when that time reaches the end.
    void pause(Date at);
    /// True exactly when this call completes a running session whose time has run out.
    bool tick(Date at);
    /// Idle at the beginning; the settings and settle stay.
    void reset();

    /// Time run so far, settle included, within [0, totalDuration()]. An instant before startedAt
    /// counts as no time.
    double elapsed(Date at) const;
    /// Time run after the settle.
    double breathingElapsed(Date at) const;
    /// 1-based; 1 during the settle and the last round once the time has run out.
    std::int64_t round(Date at) const;
    /// The settle, the phase of the current cycle, or exhale once the time has run out.
    BreathingPhase phase(Date at) const;
    double phaseDuration(Date at) const;
    /// 0 to 1 through the current phase; 1 once the time has run out.
    double phaseProgress(Date at) const;
    /// How full the lungs are, 0 to 1, eased with a cosine.
    double expansion(Date at) const;

    /// A copy in which a running session has been paused at the instant.
    BreathingSession pausedSnapshot(Date at) const;
    /// Repairs a session read from a file: clamps, no running state, completed when its time is used up.
    void normalizeForRestore();

    bool operator==(const BreathingSession&) const = default;

private:
    bool hasRunOut(double elapsedSeconds) const;
    /// Time into the current cycle for an elapsed time within the rounds.
    double cycleTime(double elapsedSeconds) const;
    BreathingPhase phaseForElapsed(double elapsedSeconds) const;
    double progressForElapsed(double elapsedSeconds) const;

    BreathingSettings settings_;
    BreathingStatus status_ = BreathingStatus::idle;
    std::optional<Date> startedAt_;
    double accumulatedSeconds_ = 0;
    double settlingDuration_ = maximumSettlingDuration;
};

} // namespace quillabode
