#pragma once

#include "Dodi/DodiAgentEvent.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// The session table folded from the stream of agent events. A plain value: the current time is always
/// passed in.
struct DodiAgentState {
    /// The newest accepted event of each session, by key.
    std::map<std::string, DodiAgentEvent> latest;
    /// The last distinct events offered to ingest, oldest first, so a repeated line is taken once.
    std::vector<DodiAgentEvent> seen;

    static constexpr std::size_t capacity = 200;

    bool operator==(const DodiAgentState&) const = default;

    /// Folds the events in, in order; returns the ones that newly need the user.
    std::vector<DodiAgentEvent> ingest(const std::vector<DodiAgentEvent>& events, double now);
    /// The live sessions, most urgent first.
    std::vector<DodiAgentEvent> sessions(double now) const;
    std::optional<DodiAgentEvent> mostUrgent(double now) const;
    /// Forgets every session of the agent; `seen` stays.
    void clear(DodiProvider agent);
};

} // namespace quillabode
