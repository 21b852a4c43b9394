#pragma once

#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/TutorialModel.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace quillabode {

class HotKeys;
class SettingsStore;
class TutorialCard;
class TutorialPanel;

/// The tutorial on screen: the card in its panel beside the character, the steps' timed follow-ups, pauses
/// while a menu is open or the characters are away, and Escape in four ways (the panel, the card, a key
/// monitor inside the application and a global Escape for as long as the tutorial runs and no menu is open).
/// It records that the tutorial was completed when it ends.
///
/// It knows nothing of characters or timers: the application controller tells it through the callbacks.
class QtOnboardingController final : public QObject, public OnboardingController {
public:
    /// `hotKeys` may be null: Escape then works only inside the application.
    QtOnboardingController(Scheduler& scheduler, SettingsStore& defaults, HotKeys* hotKeys);
    ~QtOnboardingController() override;

    std::optional<TutorialState> state() const override { return state_; }
    bool showsInstallPrompt() const override { return model_.installation.has_value(); }
    void begin(bool installation) override;
    void startIfNeeded() override;
    bool send(TutorialEvent event) override;
    void anchor() override;
    void cleanup() override;
    void setSuspended(bool suspended) override { suspended_ = suspended; }
    void pausePresentation() override;
    void showStep() override;
    void setDelegatedMenuTracking(bool tracking) override;
    bool hotKeyPressed(HotKeyIdentity identity) override;
    void reduceMotionChanged(bool on) override;

    /// Told the menu-tracking condition as it stood before a change.
    void menuTrackingChanged(bool wasTracking);
    /// A menu is open: one of the application controller's, or any other menu of the application.
    bool menuTracking() const { return delegatedMenuTracking_ || !notifiedMenus_.empty(); }
    /// A tutorial step or the install offer is under way.
    bool busy() const;

    /// The desktop's Reduce Motion, used when `reduceMotion` is not set.
    std::function<bool()> systemReduceMotion;

    // For the application's checks and for tests.
    TutorialModel& model() { return model_; }
    const TutorialModel& model() const { return model_; }
    TutorialPanel* panel() const { return panel_; }
    TutorialCard* card() const;
    std::size_t pendingFollowUps() const { return scheduled_.size(); }
    /// Escape is held globally.
    bool holdsEscape() const { return escapeKey_.has_value(); }
    /// Escape pressed anywhere in the application reaches the tutorial.
    bool monitorsKeys() const { return localEscape_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(double seconds, std::function<void(QtOnboardingController&)> action);
    void cancelFollowUps();
    bool motionReduced() const;
    void nudge();
    void land(int phase);
    void answerLogin(bool answer);
    void resizeAndAnchor();
    void present(bool key);
    void orderPanelOut();
    void registerEscape();
    void releaseEscape();
    void pauseForMenu();
    void resumeAfterMenus();
    void moveApplication();
    bool finishPrompt();

    Scheduler& scheduler_;
    SettingsStore& defaults_;
    HotKeys* hotKeys_;

    std::optional<TutorialState> state_;
    TutorialModel model_;
    /// Owned here; released with deleteLater, since a button of its card may be what ends the tutorial.
    TutorialPanel* panel_ = nullptr;
    std::map<std::uint64_t, Scheduled> scheduled_;
    std::uint64_t nextFollowUp_ = 0;
    int arrivalPhase_ = -1;
    bool localEscape_ = false;
    std::optional<HotKeyRegistration> escapeKey_;
    bool observing_ = false;
    bool delegatedMenuTracking_ = false;
    std::set<const QObject*> notifiedMenus_;
    bool suspended_ = false;
    Lifetime<QtOnboardingController> lifetime_;
};

} // namespace quillabode
