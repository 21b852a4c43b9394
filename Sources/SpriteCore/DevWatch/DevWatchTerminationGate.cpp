/*
 * Decides whether a confirmed process may be sent a polite stop and later a forced one; it sends
 * no signal itself. Both decisions end in revalidate, which compares a fresh reading with the
 * stored confirmation, and an empty result means permission. The order is authorizeStop, the
 * signal, recordStopResult, then forceRefusal, which measures the grace interval from the time the
 * third step stored.
 */
#include "DevWatch/DevWatchTerminationGate.hpp"

#include <cmath>

namespace quillabode {

DevWatchTerminationGate::DevWatchTerminationGate(DevWatchProcessConfirmation confirmation, double graceInterval)
    : confirmation_(std::move(confirmation)),
      graceInterval_(std::isfinite(graceInterval) ? std::max(graceInterval, 5.0) : 5.0) {}

std::optional<DevWatchTerminationRefusal>
DevWatchTerminationGate::revalidate(const std::optional<DevWatchProcess>& fresh,
                                    const std::set<std::uint16_t>& listeningPorts,
                                    const DevWatchSafetyPolicy& policy) const {
    using Kind = DevWatchTerminationRefusal::Kind;
    if (!fresh) return DevWatchTerminationRefusal::of(Kind::processGone);
    // The policy is asked before the identity, so a replaced process that is also unsafe is
    // reported as unsafe.
    if (const auto refusal = policy.refusal(*fresh)) return DevWatchTerminationRefusal::unsafeBecause(*refusal);
    if (!(fresh->identity == confirmation_.identity())) return DevWatchTerminationRefusal::of(Kind::processChanged);
    const auto& confirmed = confirmation_.process;
    if (fresh->name != confirmed.name || fresh->executablePath != confirmed.executablePath ||
        fresh->workingDirectory != confirmed.workingDirectory)
        return DevWatchTerminationRefusal::of(Kind::processChanged);
    // Port 0 is refused even if the set contains it.
    if (confirmation_.port == 0 || !listeningPorts.contains(confirmation_.port))
        return DevWatchTerminationRefusal::of(Kind::listenerChanged);
    return std::nullopt;
}

std::optional<DevWatchTerminationRefusal>
DevWatchTerminationGate::authorizeStop(const std::optional<DevWatchProcess>& freshProcess,
                                       const std::set<std::uint16_t>& listeningPorts,
                                       const DevWatchSafetyPolicy& policy) {
    // Withdraws an earlier approval first, so a refused call cannot leave one for recordStopResult
    // to use.
    stopPrepared_ = false;
    if (stopDeliveredAt_) return DevWatchTerminationRefusal::of(DevWatchTerminationRefusal::Kind::alreadyStopping);
    if (auto refusal = revalidate(freshProcess, listeningPorts, policy)) return refusal;
    stopPrepared_ = true;
    return std::nullopt;
}

void DevWatchTerminationGate::recordStopResult(bool delivered, double at) {
    // One approval covers one result. After a failed delivery stopDeliveredAt_ stays empty, so
    // authorizeStop can be tried again.
    if (!stopPrepared_) return;
    stopPrepared_ = false;
    if (delivered && std::isfinite(at)) stopDeliveredAt_ = at;
}

std::optional<DevWatchTerminationRefusal>
DevWatchTerminationGate::forceRefusal(const std::optional<DevWatchProcess>& freshProcess,
                                      const std::set<std::uint16_t>& listeningPorts, const DevWatchSafetyPolicy& policy,
                                      double at) const {
    using Kind = DevWatchTerminationRefusal::Kind;
    if (!stopDeliveredAt_) return DevWatchTerminationRefusal::of(Kind::stopNotDelivered);
    if (!std::isfinite(at)) return DevWatchTerminationRefusal::of(Kind::invalidTime);
    // With delivery at 100 and an interval of 5, 104.9 gives gracePeriod and 105 goes on to the
    // full recheck.
    if (at - *stopDeliveredAt_ >= graceInterval_) return revalidate(freshProcess, listeningPorts, policy);
    return DevWatchTerminationRefusal::of(Kind::gracePeriod);
}

} // namespace quillabode
