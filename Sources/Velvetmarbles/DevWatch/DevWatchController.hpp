#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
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
/// keep-awake switch. From the panel the user stops a server (asked first, re-read, then signalled through a
/// held process, politely and after a grace period by force), stops a container (asked first, then checked
/// again with the engine), quits an application politely or, after a wait, by force, and opens a server in
/// the browser.
class DevWatchController final : public ManifestCharacterAbility {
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
    bool anchor();
    /// Restarts the poll timer for the panel's visibility.
    void reschedule();
    void stopNetwork();
    bool panelVisible() const;

    // The panel's actions.
    void poll();
    void confirm(const DevWatchListener& listener, bool force);
    void confirm(const DevWatchDockerContainer& container);
    void quit(const DevWatchApp& app, bool force);
    void cancelConfirmation();
    void open(const DevWatchListener& listener, const std::string& url);

    /// The rows the panel shows now (also what `render` hands it), built by DevWatchRows from the state.
    std::vector<DevWatchPanelRow> rows();
    /// The network part of the status line, with the awake mark.
    std::string panelStatus() const;
    std::optional<std::string> scriptName(const DevWatchProcess& process);
    std::string project(const DevWatchProcess& process) {
        return DevWatchRows::project(process, env_.homeFolder,
                                     [this](const DevWatchProcess& p) { return scriptName(p); });
    }
    /// The running applications the panel may quit, with what the window manager said of each.
    std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>> runningApps();
    std::optional<DevWatchApp> appRecord(const DevWatchRunningApplication& running) const;
    std::optional<DevWatchRunningApplication> freshApp(const DevWatchApp& app);

    // The text operations, shared with the rows.
    static std::string clean(const std::string& text) { return DevWatchRows::clean(text); }
    std::string shortFolder(const std::string& path) const { return DevWatchRows::shortFolder(path, env_.homeFolder); }
    static std::string ports(const DevWatchDockerContainer& container) { return DevWatchRows::ports(container); }

    std::function<void()> onClose;
    std::function<void()> onSettings;
    std::function<void()> onDismiss;

    // For the application's checks and tests.
    DevWatchPanel& panel() const { return *panel_; }
    bool enabled() const { return enabled_; }
    bool inFlight() const { return inFlight_; }
    bool actionBusy() const { return actionBusy_; }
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
    std::size_t gateCount() const { return gates_.size(); }
    std::size_t quitAttemptCount() const { return quitAttempts_.size(); }
    /// Runs the keep-awake switch as the panel's switch does.
    void setKeepAwake(bool on);

private:
    void render();
    void updatePose();
    void setPose(const std::string& pose, const std::string& status);
    void pollResult(std::uint64_t token, DevWatchSnapshot snapshot, std::vector<DevWatchDockerContainer> containers,
                    std::string dockerStatus);
    void stopReminder();
    void startNetwork();
    void sampleNetwork();
    void pathUpdate(std::uint64_t generation, bool online);
    void showMessage(const std::string& text);
    void proceedStop(std::uint64_t token, DevWatchListener listener, bool force, DevWatchTerminationGate gate);
    void stopFinished(std::uint64_t token, DevWatchListener listener, bool force, bool delivered,
                      DevWatchTerminationGate gate, std::string message);
    void proceedForceQuit(std::uint64_t token, DevWatchApp app);
    void proceedContainerStop(std::uint64_t token, DevWatchDockerContainer container);
    void containerStopFinished(std::uint64_t token, std::string message);
    void focusAfterQuestion();
    /// Says a server was not opened, while the panel shows.
    void refuseOpen(const char* why);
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
    std::unordered_map<DevWatchProcessIdentity, DevWatchAppQuitAttempt, DevWatchProcessIdentityHash> quitAttempts_;
    std::unordered_map<DevWatchProcessIdentity, Scheduled, DevWatchProcessIdentityHash> quitTimers_;
    DevWatchKeepAwake keepAwake_;
    Scheduled reminderTimer_;
    std::optional<double> reminderStartedAt_;
    std::string currentPose_ = "idle";
    std::string currentStatus_ = "Dev watch";
    bool enabled_ = false;
    bool inFlight_ = false;
    bool actionBusy_ = false;
    DevWatchActivityTracker tracker_;
    std::optional<DevWatchSnapshot> snapshot_;
    std::vector<DevWatchDockerContainer> containers_;
    std::string dockerStatus_;
    DevWatchGates gates_;
    std::optional<std::string> message_;
    double messageUntil_ = 0;
    bool showAll_ = false;
    DevWatchRelaunchWatch relaunches_;
    std::unordered_map<DevWatchProcessIdentity, std::optional<std::string>, DevWatchProcessIdentityHash> scriptNames_;
    std::shared_ptr<DevWatchController*> lifetime_;
};

} // namespace quillabode
