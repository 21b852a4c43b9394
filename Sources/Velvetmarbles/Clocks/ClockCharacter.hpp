#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Clocks/ClockPanelRow.hpp"
#include "Clocks/WorldClockFormatter.hpp"
#include "Clocks/WorldClockState.hpp"
#include "Clocks/WorldClockStore.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

class Clock;
class ManifestCharacterController;
class Screens;
class WorldClockPanel;

/// The clock tower's ability: the home city and two pinned cities on the tower's faces, redrawn on every whole
/// minute, a panel beside the tower that lists them and puts another city on a pinned face, and the clocks
/// kept in step with the settings page, the wall clock and the system's time zone.
class ClockCharacter final : public ManifestCharacterAbility {
public:
    struct Environment {
        const Clock& clock;
        Scheduler& scheduler;
        const Screens& screens;
        /// The system's current zone, asked afresh each time.
        std::function<TimeZone()> systemTimeZone;
        /// The locale of the time texts.
        std::string locale;
    };

    ClockCharacter(std::weak_ptr<ManifestCharacterController> runtime, WorldClockStore store, Environment environment);
    ~ClockCharacter() override;
    ClockCharacter(const ClockCharacter&) = delete;
    ClockCharacter& operator=(const ClockCharacter&) = delete;

    /// Opens the panel beside the tower (only while the tower is on the desktop).
    void presentPanel();
    /// Closes the panel.
    void dismiss();
    /// Sizes and places the panel beside the art; false when it cannot or must not show.
    bool updateAttachment();
    bool panelVisible() const;

    // The ability.
    std::vector<PanelWindow*> attachmentWindows() const override;
    std::string accessibilityValue() const override;
    void activate() override;
    void deactivate() override { pause(); }
    void pause() override;
    void draw(QPainter& painter, const QRectF& rect, double unit) override;
    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::clock; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onUserClose = hooks.closedByUser;
    }
    bool panelOpen() const override { return panelVisible(); }
    bool present() override {
        presentPanel();
        return true;
    }
    void anchorPanel() override {
        // A panel never opened has nowhere to be; it is placed when it first opens.
        if (panel_) updateAttachment();
    }
    void dismissPanel() override { dismiss(); }
    std::optional<std::string> quickPrimaryTitle() const override { return "World clocks"; }

    /// Run when the panel's Settings is used, or its home row chosen.
    std::function<void()> onSettings;
    /// Run after the user closed the visible panel.
    std::function<void()> onUserClose;

    /// "Same time", "1 hr ahead", "5½ hrs ahead", "1:20 hrs behind".
    static std::string relativeText(std::int64_t seconds);

    // For the application's checks and tests.
    const WorldClockState& state() const { return state_; }
    Date liveDate() const { return liveDate_; }
    /// Made at first use: the panel and its search field cost the launch time of a tower that may never open it.
    WorldClockPanel& panel();
    const WorldClockStore& store() const { return store_; }
    bool minuteTickPending() const { return minuteTimer_.isActive(); }
    /// The rows the panel shows now.
    std::vector<ClockPanelRow> panelRows();

private:
    void closePanel();
    void saveLogging();
    void updateArt();
    void scheduleMinuteTick();
    void minuteTick();
    void returnToNow();
    void refreshPanel();
    /// Says in the panel what keeps the clocks from being read or saved, as last found.
    void showProblem(const std::optional<SettingsProblem>& problem);
    void preferencesChanged();
    void systemTimeChanged();
    std::vector<TimeZone> faceZones() const;
    void wirePanel(WorldClockPanel& panel);

    std::weak_ptr<ManifestCharacterController> runtime_;
    std::unique_ptr<WorldClockPanel> panel_;
    DialoguePalette palette_;
    WorldClockStore store_;
    Environment env_;
    WorldClockState state_;
    mutable WorldClockFormatter formatter_;
    Date liveDate_;
    Scheduled minuteTimer_;
    std::vector<int> observers_;
    int problemObserver_ = 0;
    bool closing_ = false;
    Lifetime<ClockCharacter> lifetime_;
};

} // namespace quillabode
