#pragma once

#include "DevWatch/DevWatchDesktopApps.hpp"
#include "DevWatch/DevWatchDockerClient.hpp"
#include "DevWatch/DevWatchNetworkRate.hpp"
#include "DevWatch/DevWatchProcess.hpp"
#include "DevWatch/DevWatchSafetyPolicy.hpp"
#include "DevWatch/DevWatchSampler.hpp"
#include "DevWatch/DevWatchSignaller.hpp"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillabode {

/// What the watch reads of the kernel and how it signals: the process sampler, the installed applications,
/// process arguments and identities, and signals through a held process. `sample` and `reset` run on the
/// watch's work queue; the other reads may run anywhere.
class DevWatchProbe {
public:
    virtual ~DevWatchProbe() = default;
    virtual DevWatchSnapshot sample() = 0;
    virtual void reset() = 0;
    virtual std::optional<DevWatchProcess> process(std::int32_t pid) const = 0;
    virtual std::set<std::uint16_t> listeningPorts(std::int32_t pid) const = 0;
    virtual const DevWatchSafetyPolicy& policy() const = 0;
    /// Installed applications, which tell app helpers from the user's own tools.
    virtual const DevWatchDesktopApps* desktopApps() const = 0;
    /// The first arguments of a process, the program first, at most eight; none when unreadable.
    virtual std::optional<std::vector<std::string>> arguments(std::int32_t pid) const = 0;
    /// The identity of an application's process; none for the superuser, other users and zombies.
    virtual std::optional<DevWatchProcessIdentity> appIdentity(std::int32_t pid) const = 0;
    /// Holds the process, runs the check, then signals it.
    virtual DevWatchSignalResult signal(std::int32_t pid, int signal, const std::function<bool()>& stillTheSame) = 0;
};

/// The live probe over /proc.
class SystemDevWatchProbe final : public DevWatchProbe {
public:
    SystemDevWatchProbe();
    DevWatchSnapshot sample() override { return sampler_.sample(); }
    void reset() override { sampler_.reset(); }
    std::optional<DevWatchProcess> process(std::int32_t pid) const override { return sampler_.process(pid); }
    std::set<std::uint16_t> listeningPorts(std::int32_t pid) const override { return sampler_.listeningPorts(pid); }
    const DevWatchSafetyPolicy& policy() const override { return sampler_.policy(); }
    const DevWatchDesktopApps* desktopApps() const override { return &apps_; }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) const override;
    std::optional<DevWatchProcessIdentity> appIdentity(std::int32_t pid) const override;
    DevWatchSignalResult signal(std::int32_t pid, int signal, const std::function<bool()>& stillTheSame) override;

private:
    DevWatchSampler sampler_;
    DevWatchDesktopApps apps_;
};

/// The user's container engine: its running containers and their stop. `containers` and `stop` block for
/// seconds and run on the watch's work queue; `available` only looks at a file.
class DevWatchContainerEngine {
public:
    virtual ~DevWatchContainerEngine() = default;
    virtual bool available() const = 0;
    /// Throws when the engine cannot be asked or answers badly.
    virtual std::vector<DevWatchDockerContainer> containers() = 0;
    /// Throws DevWatchDockerFailure, DevWatchHTTPFailure or another error when nothing was stopped.
    virtual void stop(const DevWatchDockerContainer& container, const std::function<bool()>& stillAuthorized) = 0;
};

/// The engine behind the user's own socket.
class SystemDevWatchContainerEngine final : public DevWatchContainerEngine {
public:
    SystemDevWatchContainerEngine(std::string homeDirectory, std::string runtimeDirectory)
        : client_(std::move(homeDirectory), std::move(runtimeDirectory)) {}
    bool available() const override { return client_.available(); }
    std::vector<DevWatchDockerContainer> containers() override { return client_.containers(); }
    void stop(const DevWatchDockerContainer& container, const std::function<bool()>& stillAuthorized) override {
        client_.stop(container, stillAuthorized);
    }

private:
    DevWatchDockerClient client_;
};

/// One running application with windows, as the window manager lists it.
struct DevWatchRunningApplication {
    std::int32_t pid = 0;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    /// The desktop file or, without one, the executable.
    std::optional<std::string> bundlePath;
    /// Has an ordinary window in the task list.
    bool regular = false;
    bool terminated = false;
    QImage icon;
    bool operator==(const DevWatchRunningApplication& other) const {
        return pid == other.pid && localizedName == other.localizedName && bundleIdentifier == other.bundleIdentifier &&
               bundlePath == other.bundlePath && regular == other.regular && terminated == other.terminated;
    }
};

/// The desktop's running applications and their polite quit.
class DevWatchRunningApps {
public:
    virtual ~DevWatchRunningApps() = default;
    /// In the window manager's order.
    virtual std::vector<DevWatchRunningApplication> list() = 0;
    /// Asks every window of the application to close, as its close button would; false when none could be asked.
    virtual bool terminate(std::int32_t pid) = 0;
    /// Run on the main thread when an application appeared or went away.
    std::function<void()> onChange;
};

/// The network line's sources: whether the machine is online, and the interfaces' counters.
class DevWatchNetwork {
public:
    virtual ~DevWatchNetwork() = default;
    /// Starts reporting whether the network is reachable, on the main thread, the current state soon after
    /// the start and every change after it. A platform that cannot tell reports nothing.
    virtual void start(std::function<void(bool online)> update) = 0;
    virtual void cancel() = 0;
    virtual std::optional<DevWatchNetworkSample> sample() = 0;
};

} // namespace quillabode
