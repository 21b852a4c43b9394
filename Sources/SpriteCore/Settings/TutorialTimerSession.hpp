#pragma once

#include "Focus/FocusTimer.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// Where the tutorial hands the desktop back to when it ends.
struct TutorialReturnState {
    std::string characterID;
    bool wasVisible = false;
    bool operator==(const TutorialReturnState&) const = default;
};

/// The focus light's timer, which the tutorial's demonstration replaces for its length. Only the
/// persistent timer (the user's own) is ever saved or reported to the Focus link.
class TutorialTimerSession {
public:
    struct Saved {
        FocusTimer timer;
        TutorialReturnState context;
        bool operator==(const Saved&) const = default;
    };

    explicit TutorialTimerSession(FocusTimer shown) : timer(std::move(shown)) {}

    /// The timer the light shows and ticks: the demo timer while a demo runs.
    FocusTimer timer;

    const std::optional<Saved>& saved() const { return saved_; }
    bool isDemo() const { return saved_.has_value(); }
    std::optional<TutorialReturnState> returnState() const;
    const FocusTimer& persistentTimer() const { return saved_ ? saved_->timer : timer; }
    /// The user's own timer as its file holds it, read only now: it takes the place of the persistent timer,
    /// set aside while a demo runs, so the demo goes on counting as it was.
    void setPersistentTimer(FocusTimer user);

    /// Sets the user's timer aside and starts a fresh demo timer with its settings; false (and no
    /// change) while a demo runs already.
    bool begin(const std::string& characterID, bool wasVisible);
    /// Reaches the user's set-aside timer first, then the shown one.
    void updateSettings(const TimerSettings& settings);
    /// Puts the user's timer back, dropping the demo; none without a demo.
    std::optional<TutorialReturnState> finish();

    bool operator==(const TutorialTimerSession&) const = default;

private:
    std::optional<Saved> saved_;
};

} // namespace quillabode
