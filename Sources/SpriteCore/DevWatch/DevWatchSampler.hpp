#pragma once

#include "DevWatch/DevWatchCPUCalculator.hpp"
#include "DevWatch/DevWatchProcText.hpp"
#include "DevWatch/DevWatchProcess.hpp"
#include "DevWatch/DevWatchSafetyPolicy.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace quillabode {

/// One sample of the user's processes, listeners and CPU.
struct DevWatchSnapshot {
    /// Seconds of uptime at the start of the sample.
    double sampledAt = 0;
    /// The machine's busy share since the previous sample; absent when either reading is missing.
    std::optional<double> systemCPUPercent;
    /// Processes with a CPU figure, highest first.
    std::vector<DevWatchProcessUsage> usages;
    /// One entry per process and listening TCP port, by port, then pid.
    std::vector<DevWatchListener> listeners;
    /// False only when the process list itself could not be read.
    bool enumerationSucceeded = false;
    bool operator==(const DevWatchSnapshot&) const = default;
};

/// The watch's window on the kernel's process table, read from /proc. It never signals or changes a
/// process. A failed read drops only what it would have supplied. One owner, one thread at a time for
/// `sample` and `reset`; `process` and `listeningPorts` read only the kernel and may run anywhere.
class DevWatchSampler {
public:
    struct Options {
        /// A /proc-shaped folder: the real one, or a fixture.
        std::filesystem::path procRoot = "/proc";
        std::uint32_t currentUserID;
        std::int32_t selfPID;
        std::optional<std::string> appExecutablePath;
        /// Seconds of the monotonic clock.
        std::function<double()> uptime;
        long ticksPerSecond;

        /// This process's user, pid and executable, the monotonic clock and the kernel's tick rate.
        Options();
    };

    DevWatchSampler();
    explicit DevWatchSampler(Options options);

    const DevWatchSafetyPolicy& policy() const { return policy_; }
    /// Boot time read once at construction, so that start times stay put when the wall clock is set.
    std::uint64_t bootTimeSeconds() const { return bootTime_; }

    DevWatchSnapshot sample();
    /// The process of this user with that pid, as a stop or open action sees it just before acting.
    /// Protected processes, other users' and zombies are none; this program's own process is not.
    std::optional<DevWatchProcess> process(std::int32_t pid) const;
    /// The TCP ports the process listens on (v4 and v6 together), read fresh; empty when it is filtered out.
    std::set<std::uint16_t> listeningPorts(std::int32_t pid) const;
    /// The process of this user with that pid whatever the policy says (zombies and pids below 100
    /// are still none): for applications, which are probed by owner, state and start alone.
    std::optional<DevWatchProcess> unfilteredProcess(std::int32_t pid) const;
    /// Forgets the previous readings: the next sample has no CPU figures.
    void reset();

    /// Pids of this user's processes from 100 up, in no order; none when /proc cannot be listed.
    std::optional<std::vector<std::int32_t>> processIDs() const;
    /// Listening TCP sockets (v4 and v6) by inode: from the kernel's socket diagnostics for the real
    /// /proc, from /proc/net/tcp and tcp6 when those cannot be asked or for a fixture.
    std::unordered_map<std::uint64_t, std::uint16_t> listeningSockets() const;
    /// The listening sockets of one family from the kernel's socket diagnostics, appended to `found`;
    /// false when the dump cannot be had whole.
    static bool diagnosedListeners(int family, std::vector<DevWatchProcText::ListeningSocket>& found);

private:
    struct ProcessFiles;
    struct Reading {
        DevWatchProcess process;
        std::optional<std::uint64_t> cpuTicks;
        std::optional<DevWatchSafetyRefusal> refusal;
        bool kernelThread = false;
    };
    std::optional<std::vector<std::int32_t>> processIDs(int root) const;
    std::optional<Reading> read(std::int32_t pid, bool applyPolicy = true) const;
    std::optional<Reading> read(ProcessFiles& files, std::int32_t pid, bool applyPolicy) const;
    /// What a sample learnt of one pid: its first reading (none when it is left out), its ports, and
    /// whether the second reading matched the first.
    struct Outcome {
        std::optional<Reading> first;
        std::set<std::uint16_t> ports;
        bool confirmed = false;
    };
    std::vector<Outcome> readAll(int root, const std::vector<std::int32_t>& pids,
                                 const std::unordered_map<std::uint64_t, std::uint16_t>& sockets) const;
    static std::set<std::uint16_t> portsOf(ProcessFiles& files,
                                           const std::unordered_map<std::uint64_t, std::uint16_t>& sockets);

    Options options_;
    DevWatchSafetyPolicy policy_;
    std::uint64_t bootTime_ = 0;
    std::unordered_map<DevWatchProcessIdentity, DevWatchCPUSample, DevWatchProcessIdentityHash> previousCPU_;
    std::optional<DevWatchSystemCPUSample> previousSystem_;
};

} // namespace quillabode
