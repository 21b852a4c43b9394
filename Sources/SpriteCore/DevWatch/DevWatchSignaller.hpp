#pragma once

#include <cstdint>
#include <functional>

namespace quillabode {

enum class DevWatchSignalResult {
    /// The signal reached the process that passed the check.
    delivered,
    /// The check, made while the process was held, said no; nothing was sent.
    refused,
    /// No process with that pid, or it ended before the signal.
    gone,
    /// The system would not send it (no permission, no pidfd support).
    failed,
};

/// Sends a signal only to the process that passes a check made while it is held by a pidfd: a pid
/// that is reused between the check and the signal can never be hit.
namespace DevWatchSignaller {
/// Opens a pidfd for `pid`, then calls `stillTheSame` (which reads the process again and compares it),
/// then signals through the pidfd.
DevWatchSignalResult send(std::int32_t pid, int signal, const std::function<bool()>& stillTheSame);
} // namespace DevWatchSignaller

} // namespace quillabode
