#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "DevWatch/DevWatchActions.hpp"
#include "DevWatch/DevWatchActivityTracker.hpp"
#include "DevWatch/DevWatchApp.hpp"
#include "DevWatch/DevWatchDockerContainer.hpp"
#include "DevWatch/DevWatchKeepAwake.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchListenerKey.hpp"
#include "DevWatch/DevWatchPanelRow.hpp"
#include "DevWatch/DevWatchPlatform.hpp"
#include "DevWatch/DevWatchRelaunchWatch.hpp"
#include "DevWatch/DevWatchRows.hpp"
#include "DevWatch/DevWatchTerminationGate.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillabode {

class Clock;
class DevWatchPanel;
class ManifestCharacterController;
class Screens;
class SettingsStore;

/// Zozuz's ability, the developer watch: it samples the user's processes in the background, shows the
/// character's pose and status from what it finds, and keeps a panel beside the character that lists dev
/// servers, running containers, busy processes and running applications, with a network line and the
/// keep-awake switch. The rows are built by DevWatchRows; what the user does from them is DevWatchActions'.
class DevWatchController final : public ManifestCharacterAbility, private DevWatchActions::Host {
public:
    struct Environment {
        const Clock& clock;
        Scheduler& scheduler;
        const Screens& screens;
        SettingsStore& defaults;
        std::shared_ptr<DevWatchProbe> probe;
        std::shared_ptr<DevWatchRunningApps> apps;
        std::shared_ptr<DevWatchAwakeAssertionAPI> assertions;
        std::shared_ptr<DevWatchNetwork> network;
        /// The desktop's Reduce Motion setting.
        std::function<bool()> reduceMotion;
        /// Opens an address in the user's browser; the answer, later, is false when nothing could.
        std::function<void(const std::string&, std::function<void(bool opened)>)> openURL;
        /// The user's home folder.
        std::string homeFolder;
        /// Whether the whole application is hidden; none: never.
        std::function<bool()> applicationHidden = nullptr;
        /// Runs work in order away from the main thread; none: a queue of the controller's own.
        std::function<void(std::function<void()>)> background = nullptr;
        /// Hands results back to the main thread; none: the application's main thread.
        MainThread::Poster mainThread = nullptr;
        /// The user's container engine; none: containers are not watched.
        std::shared_ptr<DevWatchContainerEngine> docker = nullptr;
    };

    static constexpr const char* keepAwakeKey = "dedazud.devwatch.keepAwake.v1";

    DevWatchController(std::weak_ptr<ManifestCharacterController> renderer, Environment environment);
    ~DevWatchController() override;
    DevWatchController(const DevWatchController&) = delete;
    DevWatchController& operator=(const DevWatchController&) = delete;

    // The ability.
    std::vector<PanelWindow*> attachmentWindows() const override;
    std::string accessibilityValue() const override { return currentStatus_; }
    std::optional<std::string> artworkPose() const override { return currentPose_; }
    std::optional<std::string> statusOverride() const override { return currentStatus_; }
    double blinkInterval() const override { return 6.0; }
    double blinkDuration() const override { return 0.28; }
    void activate() override;
    void deactivate() override;
    void pause() override { deactivate(); }
    void motionChanged() override { updatePose(); }
    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::devWatch; }
    void connect(const AbilityHooks& hooks) override {
        onClose = hooks.closeFromUser;
        onDismiss = hooks.dismiss;
        onSettings = hooks.openSettings;
    }
    bool panelOpen() const override { return panelVisible(); }
    bool present() override {
        open();
        return true;
    }
    void anchorPanel() override { anchor(); }
    /// The panel-close sequence: network off, pending questions void, panel out, slower polling.
    void dismissPanel() override;
    std::optional<std::string> quickPrimaryTitle() const override { return "Dev watch"; }

    /// Shows the panel beside the character, monitoring on, and polls at once.
    void open();
    /// Places the panel beside the character; false when it could not.
    bool anchor() override;
    /// Restarts the poll timer for the panel's visibility.
    void reschedule();
    void stopNetwork();
    bool panelVisible() const override;
    /// One sample in the background, unless one runs or a stop does.
    void poll() override;

    /// The rows the panel shows now (also what `render` hands it), built by DevWatchRows from the state.
    std::vector<DevWatchPanelRow> rows();
    /// The network part of the status line, with the awake mark.
    std::string panelStatus() const;

    std::function<void()> onClose;
    std::function<void()> onSettings;
    std::function<void()> onDismiss;

    // For the application's checks and tests.
    DevWatchPanel& panel() const { return *panel_; }
    /// What the panel's rows do.
    DevWatchActions& actions() const { return *actions_; }
    bool enabled() const override { return enabled_; }
    bool inFlight() const { return inFlight_; }
    bool actionBusy() const { return actions_->actionBusy(); }
    bool pollScheduled() const { return pollTimer_.isActive(); }
    double pollInterval() const { return pollInterval_; }
    bool networkRunning() const { return networkTimer_.isActive(); }
    bool reminderRunning() const { return reminderTimer_.isActive(); }
    const std::string& currentPose() const { return currentPose_; }
    const std::string& currentStatus() const { return currentStatus_; }
    const std::string& networkStatus() const { return networkStatus_; }
    const std::optional<DevWatchSnapshot>& snapshot() const { return snapshot_; }
    const std::vector<DevWatchDockerContainer>& containers() const { return containers_; }
    const std::string& dockerStatus() const { return dockerStatus_; }
    const std::optional<std::string>& message() const { return message_; }
    const DevWatchKeepAwake& keepAwake() const { return keepAwake_; }
    DevWatchAuthorization& authorization() const { return *authorization_; }
    std::size_t gateCount() const { return actions_->gates().size(); }
    std::size_t quitAttemptCount() const { return actions_->quitAttempts().size(); }
    /// Runs the keep-awake switch as the panel's switch does.
    void setKeepAwake(bool on);

private:
    /// Shows the rows after something the user did: at once, even under the pointer.
    void render() override;
    /// Shows the rows after a sample: held while the pointer is over the panel.
    void renderSample();
    /// After the panel's rows changed: a message waiting with the rows the pointer holds still keeps its whole time,
    /// which starts when it shows.
    void followMessage();
    void updatePose();
    void setPose(const std::string& pose, const std::string& status);
    void pollResult(std::uint64_t token, DevWatchSnapshot snapshot, std::vector<DevWatchDockerContainer> containers,
                    std::string dockerStatus);
    void stopReminder();
    void startNetwork();
    void sampleNetwork();
    void pathUpdate(std::uint64_t generation, bool online);
    void showMessage(const std::string& text) override;
    bool hidden() const;
    void runInBackground(std::function<void()> task);
    void postToMain(std::function<void()> action);
    DevWatchKind kindOf(const DevWatchProcess& process) const;

    std::unique_ptr<DevWatchPanel> panel_;
    std::weak_ptr<ManifestCharacterController> renderer_;
    Environment env_;
    std::shared_ptr<DevWatchAuthorization> authorization_;
    std::unique_ptr<class SerialQueue> queue_;
    Scheduled pollTimer_;
    double pollInterval_ = 0;
    Scheduled networkTimer_;
    bool networkStarted_ = false;
    std::uint64_t networkGeneration_ = 0;
    std::optional<bool> networkOnline_;
    std::optional<DevWatchNetworkSample> networkPrevious_;
    std::string networkStatus_;
    bool showApps_ = false;
    DevWatchKeepAwake keepAwake_;
    Scheduled reminderTimer_;
    std::optional<double> reminderStartedAt_;
    std::string currentPose_ = "idle";
    std::string currentStatus_ = "Dev watch";
    bool enabled_ = false;
    bool inFlight_ = false;
    DevWatchActivityTracker tracker_;
    std::optional<DevWatchSnapshot> snapshot_;
    std::vector<DevWatchDockerContainer> containers_;
    std::string dockerStatus_;
    std::optional<std::string> message_;
    double messageUntil_ = 0;
    /// The message is in the rows held while the pointer is over the panel, not yet seen.
    bool messageWaiting_ = false;
    bool showAll_ = false;
    DevWatchRelaunchWatch relaunches_;
    std::unique_ptr<DevWatchActions> actions_;
    Lifetime<DevWatchController> lifetime_;
};

} // namespace quillabode
