#pragma once

#include "Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

enum class TimerPhase { focus, shortBreak, longBreak };

/// Every phase, in order.
inline constexpr std::array<TimerPhase, 3> allTimerPhases{TimerPhase::focus, TimerPhase::shortBreak,
                                                          TimerPhase::longBreak};
std::string_view toString(TimerPhase phase);
std::optional<TimerPhase> timerPhaseFromString(std::string_view raw);
/// "Focus", "Short break", "Long break".
std::string_view title(TimerPhase phase);

enum class TimerStatus { idle, running, paused, completed };
std::string_view toString(TimerStatus status);
std::optional<TimerStatus> timerStatusFromString(std::string_view raw);

/// The lengths of the phases and the long-rest rule.
struct TimerSettings {
    std::int64_t focusMinutes = 25;
    std::int64_t shortBreakMinutes = 5;
    std::int64_t longBreakMinutes = 15;
    std::int64_t longBreakEvery = 4;
    bool startRestsAutomatically = true;

    /// Settings with the four numbers clamped (focus 1...120, short 1...60, long 1...120, every 1...12).
    static TimerSettings clamped(std::int64_t focusMinutes, std::int64_t shortBreakMinutes,
                                 std::int64_t longBreakMinutes, std::int64_t longBreakEvery,
                                 bool startRestsAutomatically);
    TimerSettings sanitized() const;
    /// Length of the phase in seconds, clamped on its own so it is safe on unclamped settings.
    double duration(TimerPhase phase) const;

    bool operator==(const TimerSettings&) const = default;
};

/// Focus and rest periods driven by the instants its owner passes in; it never reads a clock.
class FocusTimer {
public:
    explicit FocusTimer(TimerSettings settings = {});

    const TimerSettings& settings() const { return settings_; }
    TimerPhase phase() const { return phase_; }
    TimerStatus status() const { return status_; }
    double remainingSeconds() const { return remainingSeconds_; }
    std::int64_t completedFocusSessions() const { return completedFocusSessions_; }
    const std::optional<Date>& deadline() const { return deadline_; }
    double phaseDuration() const { return phaseDuration_; }

    void start(Date at);
    void pause(Date at);
    void resume(Date at);
    void startNext(Date at);
    /// Brings a running timer up to the instant; true exactly when this call completed the phase.
    bool tick(Date at);
    /// Back to an idle focus phase at full length; the completed count stays.
    void reset();
    void updateSettings(const TimerSettings& settings);
    double timeRemaining(Date at) const;
    double progress(Date at) const;
    /// The phase that follows a completed one; absent unless completed.
    std::optional<TimerPhase> pendingPhase() const;
    /// Repairs a timer read from storage and brings it up to the instant.
    void normalize(Date at);

    // The focus light's operations on the same value.
    bool tickForZozed(Date at);
    bool performZozedPrimaryAction(Date at);
    void prepareZozedForRelaunch(Date at);

    /// Builds a timer from stored fields exactly as given; call normalize() afterwards.
    static FocusTimer fromStoredFields(TimerSettings settings, TimerPhase phase, TimerStatus status,
                                       double remainingSeconds, std::int64_t completedFocusSessions,
                                       std::optional<Date> deadline, double phaseDuration);

    bool operator==(const FocusTimer&) const = default;

private:
    void complete();
    TimerPhase nextPhase() const;
    void startPhase(TimerPhase phase, Date at);
    void startRestAutomatically(Date at);

    TimerSettings settings_;
    TimerPhase phase_ = TimerPhase::focus;
    TimerStatus status_ = TimerStatus::idle;
    double remainingSeconds_ = 1500;
    std::int64_t completedFocusSessions_ = 0;
    std::optional<Date> deadline_;
    double phaseDuration_ = 1500;
};

} // namespace quillabode
