#pragma once

#include "Audio/InterfaceSoundCue.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "Platform/ActiveWindows.hpp"
#include "Snake/SnakeGame.hpp"
#include "Snake/SnakeStore.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class ApplicationActivity;
class Clock;
class ManifestCharacterController;
class NotificationCenter;
class Screens;
class SettingsStore;
class SnakeGameView;
class SnakeGameWindow;

/// The snake character's ability: the game over the screen the snake stands on, stepped by a one-shot timer at
/// the chosen speed, with its sounds and best score; it pauses when the user's attention leaves the game, and
/// on quitting gives the keyboard back to the window that had it before.
class SnakeAbility final : public ManifestCharacterAbility {
public:
    struct Environment {
        SettingsStore& defaults;
        NotificationCenter& notifications;
        Scheduler& scheduler;
        const Clock& clock;
        const Screens& screens;
        ActiveWindows& activeWindows;
        ApplicationActivity& activity;
        std::function<bool()> reduceMotion;
        /// This process, whose own windows are never remembered as the one to return to.
        std::int64_t processID;
        /// Where food goes; the system's random choice unless a test fixes it.
        SnakeFoodChooser chooseFood = randomFoodChooser();
    };

    static constexpr double firstStepDelay = 0.8;

    SnakeAbility(std::weak_ptr<ManifestCharacterController> renderer, Environment environment);
    ~SnakeAbility() override;
    SnakeAbility(const SnakeAbility&) = delete;
    SnakeAbility& operator=(const SnakeAbility&) = delete;

    // The ability.
    std::string accessibilityValue() const override;
    std::optional<std::string> artworkPose() const override;
    std::optional<std::string> statusOverride() const override;
    void activate() override { refresh(); }
    void deactivate() override;
    void pause() override { deactivate(); }
    void resumeMonitoring() override { refresh(); }
    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::snake; }
    void connect(const AbilityHooks& hooks) override;
    /// Ready for a game while its quick actions are presented.
    void quickActionsPresented(bool presented) override;
    std::optional<std::string> quickPrimaryTitle() const override { return "Play"; }
    /// Play from the quick actions: they stay until the game's window has the keyboard.
    void performQuickPrimary() override { play(); }
    void settingsWillOpen() override { quit(false); }

    /// Opens a game over the snake's screen, or brings the open one back to the front (still paused if it was).
    void play();
    /// Closes the game and records its score; with restoreApp, the window that had the keyboard before gets
    /// it back while it still exists.
    void quit(bool restoreApp);
    /// Shows the character's pose and state afresh.
    void refresh();

    /// The character's text or pose may have changed.
    std::function<void()> onChange;
    /// Plays an interface sound as the character's.
    std::function<void(InterfaceSoundCue)> onSound;
    /// Set while the snake's quick actions are presented.
    bool ready = false;

    // For the application's checks and tests.
    SnakeGameWindow* gameWindow() const { return window_; }
    SnakeGameView* gameView() const { return view_; }
    const std::optional<SnakeGame>& game() const { return game_; }
    const std::optional<ActiveWindow>& previousWindow() const { return previous_; }
    const SnakeStore& store() const { return store_; }
    bool stepPending() const { return timer_.isActive(); }
    bool hasGameWindow() const override { return window_ != nullptr; }

private:
    void rememberActive();
    void schedule(double seconds);
    void step();
    void togglePause();
    void restart();
    void nudgeSpeed(int step);
    void pauseForFocusLoss();
    void gameHasKeyboard();
    void hideForDesktopChange();
    void showState();
    double interval() const;
    void sound(InterfaceSoundCue cue);

    std::weak_ptr<ManifestCharacterController> renderer_;
    Environment env_;
    SnakeStore store_;
    SnakeGameWindow* window_ = nullptr;
    SnakeGameView* view_ = nullptr;
    std::optional<SnakeGame> game_;
    Scheduled timer_;
    std::optional<ActiveWindow> previous_;
    std::optional<ActiveWindow> lastExternal_;
    std::vector<int> activeObservers_;
    std::vector<int> activityObservers_;
    std::int64_t bestAtStart_ = 0;
    /// Closes the snake's quick actions (the application's hook).
    std::function<void()> dismissQuickActions_;
    Lifetime<SnakeAbility> lifetime_;
};

} // namespace quillabode
