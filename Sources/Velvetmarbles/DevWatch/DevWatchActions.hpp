#pragma once

#include "DevWatch/DevWatchActivityTracker.hpp"
#include "DevWatch/DevWatchApp.hpp"
#include "DevWatch/DevWatchDockerContainer.hpp"
#include "DevWatch/DevWatchListenerKey.hpp"
#include "DevWatch/DevWatchPlatform.hpp"
#include "DevWatch/DevWatchRelaunchWatch.hpp"
#include "DevWatch/DevWatchRows.hpp"
#include "DevWatch/DevWatchTerminationGate.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillabode {

class Clock;
class DevWatchPanelView;

/// What the user does from the watch panel: stop a server (asked first, re-read, then signalled through a held
/// process, politely and after a grace period by force), stop a container (asked first, then checked again with
/// the engine), quit an application politely or, after a wait, by force, and open a server in the browser. The
/// watch owns them and hands them its panel and its background queue; the state of the stops and quits is kept
/// here.
class DevWatchActions {
public:
    /// What the actions use of the watch that owns them; all on the main thread.
    class Host {
    public:
        virtual bool enabled() const = 0;
        virtual bool panelVisible() const = 0;
        virtual bool anchor() = 0;
        virtual void poll() = 0;
        virtual void render() = 0;
        virtual void showMessage(const std::string& text) = 0;

    protected:
        ~Host() = default;
    };

    struct Environment {
        Host& host;
        DevWatchPanelView& view;
        const Clock& clock;
        Scheduler& scheduler;
        std::shared_ptr<DevWatchProbe> probe;
        std::shared_ptr<DevWatchRunningApps> apps;
        /// None: containers are not watched.
        std::shared_ptr<DevWatchContainerEngine> docker;
        std::shared_ptr<DevWatchAuthorization> authorization;
        DevWatchRelaunchWatch& relaunches;
        std::function<void(const std::string&, std::function<void(bool opened)>)> openURL;
        std::string homeFolder;
        /// Runs work in order away from the main thread, with the watch's sampling.
        std::function<void(std::function<void()>)> background;
        MainThread::Poster mainThread;
    };

    explicit DevWatchActions(Environment environment);
    ~DevWatchActions();
    DevWatchActions(const DevWatchActions&) = delete;
    DevWatchActions& operator=(const DevWatchActions&) = delete;

    void confirm(const DevWatchListener& listener, bool force);
    void confirm(const DevWatchDockerContainer& container);
    void quit(const DevWatchApp& app, bool force);
    void cancelConfirmation();
    void open(const DevWatchListener& listener, const std::string& url);

    std::optional<std::string> scriptName(const DevWatchProcess& process);
    /// The running applications the panel may quit, with what the window manager said of each.
    DevWatchRows::RunningApps runningApps();
    std::optional<DevWatchApp> appRecord(const DevWatchRunningApplication& running) const;
    std::optional<DevWatchRunningApplication> freshApp(const DevWatchApp& app);

    /// A stop runs in the background.
    bool actionBusy() const { return actionBusy_; }
    const DevWatchGates& gates() const { return gates_; }
    /// Keeps only the gates whose process still listens on their port, unchanged.
    void pruneGates(const std::vector<DevWatchListener>& listeners);
    void forgetGates() { gates_.clear(); }
    const DevWatchRows::QuitAttempts& quitAttempts() const { return quitAttempts_; }
    /// Forgets the attempts of applications that are no longer running.
    void pruneQuitAttempts(const DevWatchRows::RunningApps& apps);
    void forgetQuits();

private:
    void proceedStop(std::uint64_t token, DevWatchListener listener, bool force, DevWatchTerminationGate gate);
    void stopFinished(std::uint64_t token, DevWatchListener listener, bool force, bool delivered,
                      DevWatchTerminationGate gate, std::string message);
    void proceedForceQuit(std::uint64_t token, DevWatchApp app);
    void proceedContainerStop(std::uint64_t token, DevWatchDockerContainer container);
    void containerStopFinished(std::uint64_t token, std::string message);
    /// Asks in the panel, with a cancel that voids the question, and places the taller panel.
    void ask(const std::string& title, const std::string& name, const std::string& detail,
             std::function<void()> proceed);
    void focusAfterQuestion();
    /// Says a server was not opened, while the panel shows.
    void refuseOpen(const char* why);
    std::string shortFolder(const std::string& path) const;

    Environment env_;
    bool actionBusy_ = false;
    DevWatchGates gates_;
    DevWatchRows::QuitAttempts quitAttempts_;
    std::unordered_map<DevWatchProcessIdentity, Scheduled, DevWatchProcessIdentityHash> quitTimers_;
    std::unordered_map<DevWatchProcessIdentity, std::optional<std::string>, DevWatchProcessIdentityHash> scriptNames_;
    Lifetime<DevWatchActions> lifetime_;
};

} // namespace quillabode
