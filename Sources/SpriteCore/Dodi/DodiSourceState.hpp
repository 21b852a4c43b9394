#pragma once

#include <optional>
#include <string_view>

namespace quillabode {

/// The state of one agent's usage source after a refresh. Only a ready source counts towards the gauge.
enum class DodiSourceState {
    /// Read to the end without a damaged line (for Claude also when exact figures were supplied).
    ready,
    /// No log folder, or no log file in it.
    missing,
    /// The folder, or a part of it, could not be listed or read.
    unreadable,
    /// The read budget ran out before the end of the logs.
    loading,
    /// A log line was not one complete JSON object.
    partial,
};

std::string_view toString(DodiSourceState state);
std::optional<DodiSourceState> dodiSourceStateFromString(std::string_view raw);

} // namespace quillabode
