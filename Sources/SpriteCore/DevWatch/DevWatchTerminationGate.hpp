#pragma once

#include "DevWatch/DevWatchSafetyPolicy.hpp"

#include <optional>
#include <set>

namespace quillabode {

/// Why a stop was refused. `unsafe` carries the policy's refusal of the fresh process.
struct DevWatchTerminationRefusal {
    enum class Kind {
        unsafe,
        processGone,
        processChanged,
        listenerChanged,
        stopNotDelivered,
        gracePeriod,
        alreadyStopping,
        invalidTime
    };
    Kind kind = Kind::processGone;
    std::optional<DevWatchSafetyRefusal> unsafe;

    static DevWatchTerminationRefusal of(Kind kind) { return {kind, std::nullopt}; }
    static DevWatchTerminationRefusal unsafeBecause(DevWatchSafetyRefusal refusal) { return {Kind::unsafe, refusal}; }
    bool operator==(const DevWatchTerminationRefusal&) const = default;
};

/// A two-step stop of one confirmed listener: a polite stop while the process is still exactly the one
/// confirmed, then a forced one only after the polite stop was delivered and the grace interval passed.
class DevWatchTerminationGate {
public:
    /// The grace interval is raised to at least 5 s; a non-finite one becomes 5 s.
    DevWatchTerminationGate(DevWatchProcessConfirmation confirmation, double graceInterval);

    const DevWatchProcessConfirmation& confirmation() const { return confirmation_; }
    double graceInterval() const { return graceInterval_; }
    std::optional<double> stopDeliveredAt() const { return stopDeliveredAt_; }

    /// Called right before the polite signal.
    std::optional<DevWatchTerminationRefusal> authorizeStop(const std::optional<DevWatchProcess>& freshProcess,
                                                            const std::set<std::uint16_t>& listeningPorts,
                                                            const DevWatchSafetyPolicy& policy);
    /// Called right after the polite signal with whether it was delivered and the uptime.
    void recordStopResult(bool delivered, double at);
    /// Called before the forced signal.
    std::optional<DevWatchTerminationRefusal> forceRefusal(const std::optional<DevWatchProcess>& freshProcess,
                                                           const std::set<std::uint16_t>& listeningPorts,
                                                           const DevWatchSafetyPolicy& policy, double at) const;

private:
    std::optional<DevWatchTerminationRefusal> revalidate(const std::optional<DevWatchProcess>& fresh,
                                                         const std::set<std::uint16_t>& listeningPorts,
                                                         const DevWatchSafetyPolicy& policy) const;

    DevWatchProcessConfirmation confirmation_;
    double graceInterval_;
    std::optional<double> stopDeliveredAt_;
    bool stopPrepared_ = false;
};

} // namespace quillabode
