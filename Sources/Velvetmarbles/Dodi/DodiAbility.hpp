#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/QuickActionsView.hpp"
#include "Dodi/DodiUsageContent.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"
#include "Foundation/Scheduler.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace quillabode {

class Clock;
class DodiAgentService;
class DodiUsagePanelView;
class DodiUsageService;
class ManifestCharacterController;
struct DodiAgentEvent;

/// The coding-agent meter: its display shows the allowance left on a gauge with rolling digits and the
/// agent's letter, it keeps the usage and agent services reading while it is on the desktop, and its
/// "Sessions" menu lists the live agent sessions and jumps to the chosen one.
class DodiAbility final : public ManifestCharacterAbility,
                          public DodiUsageContent,
                          public std::enable_shared_from_this<DodiAbility> {
public:
    struct Environment {
        Scheduler& scheduler;
        /// Uptime, for the digit roll.
        const Clock& clock;
        std::function<bool()> reduceMotion;
        std::shared_ptr<DodiUsageService> usage;
        std::shared_ptr<DodiAgentService> agents;
    };

    static constexpr double rollInterval = 1.0 / 30;

    static std::shared_ptr<DodiAbility> make(std::weak_ptr<ManifestCharacterController> runtime,
                                             Environment environment);
    ~DodiAbility() override;
    DodiAbility(const DodiAbility&) = delete;
    DodiAbility& operator=(const DodiAbility&) = delete;

    // The ability.
    std::string accessibilityValue() const override;
    void activate() override;
    void deactivate() override;
    void pause() override { deactivate(); }
    void motionChanged() override;
    void draw(QPainter& painter, const QRectF& rect, double unit) override;

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::meter; }
    void connect(const AbilityHooks& hooks) override;
    /// The meter's quick actions are its surface's state.
    bool panelOpen() const override { return actionsVisible; }
    void followCharacter() override { updateAttachment(); }
    void quickActionsPresented(bool presented) override { quickActionsVisible(presented); }
    void quickActionsVisible(bool visible) override;

    // The usage content.
    void updateUsagePanel(DodiUsagePanelView& view, const QuickActionsView::Character& who) override;
    void showSessionsMenu(QWidget* anchor) override;

    /// Nothing of the meter stands beside the character: there is no lamp and the agent cue never shows.
    void updateAttachment() {}
    /// The menu of live sessions, as the Sessions button pops it up.
    std::unique_ptr<QMenu> makeSessionsMenu() const;
    /// "Claude · shop — Needs You".
    static std::string sessionTitle(const DodiAgentEvent& event);

    /// Whether the meter's quick-actions panel is visible, as the application last told.
    bool actionsVisible = false;
    std::function<void()> onChange;
    std::function<void()> onOpenActions;

    const std::optional<DodiUsageSnapshot>& snapshot() const { return snapshot_; }
    const std::string& digits() const { return digits_; }
    const std::string& oldDigits() const { return oldDigits_; }
    bool rolling() const { return roll_.isActive(); }
    bool active() const { return active_; }
    /// The letter of the agent shown: 'X' (Codex), 'C' (Claude) or '-'.
    char32_t providerLetter() const;
    /// Rows of the new digits drawn now: 7 unless a roll is under way.
    int rollRows() const;

private:
    DodiAbility(std::weak_ptr<ManifestCharacterController> runtime, Environment environment);
    void start();
    void applySnapshot();
    void stopRoll();
    void changed() const;

    std::weak_ptr<ManifestCharacterController> runtime_;
    Environment environment_;
    std::optional<DodiUsageSnapshot> snapshot_;
    std::string oldDigits_ = "---";
    std::string digits_ = "---";
    double rollStarted_ = 0;
    bool active_ = false;
    Scheduled roll_;
    int usageObservation_ = 0;
    int agentObservation_ = 0;
};

} // namespace quillabode
