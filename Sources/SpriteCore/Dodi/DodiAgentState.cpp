/*
 * Folds agent events into a table with the newest event of each session, and derives the sorted
 * live list from it. Ingest skips repeated lines, lets newer events replace older ones and reports
 * sessions that have just begun to wait for the user. The clock is passed in, so expiry is decided
 * when the list is asked for and expired entries may remain in the table.
 */
#include "Dodi/DodiAgentState.hpp"

#include <algorithm>

namespace quillabode {

namespace {

// The numbers matter only by their order: waiting comes before done, and done before working.
int urgency(DodiAgentPhase phase) {
    switch (phase) {
    case DodiAgentPhase::working: return 1;
    case DodiAgentPhase::needsYou: return 3;
    case DodiAgentPhase::done: return 2;
    }
    return 0;
}

// In seconds: a request half an hour old or more raises no alert, and a timestamp may run up to 5
// seconds ahead of the clock.
constexpr double alertWindow = 1800;
constexpr double futureSlack = 5;

} // namespace

std::vector<DodiAgentEvent> DodiAgentState::ingest(const std::vector<DodiAgentEvent>& events, double now) {
    std::vector<DodiAgentEvent> alerts;
    for (const auto& event : events) {
        if (std::find(seen.begin(), seen.end(), event) != seen.end()) continue;
        seen.push_back(event);
        if (seen.size() > capacity) seen.erase(seen.begin(), seen.end() - static_cast<std::ptrdiff_t>(capacity));
        if (event.timestamp - now > futureSlack) continue;

        const auto key = event.key();
        const auto found = latest.find(key);
        std::optional<DodiAgentEvent> previous;
        if (found != latest.end()) {
            previous = found->second;
            // On equal timestamps the later line wins if it differs in content.
            const bool newer =
                event.timestamp > previous->timestamp || (event.timestamp == previous->timestamp && event != *previous);
            if (!newer) continue;
        }
        latest[key] = event;
        if (event.event != DodiAgentPhase::needsYou) continue;
        if (!(now - event.timestamp < alertWindow)) continue;
        // Waiting events at 100 and 160 seconds alert once; a working event between them lets the
        // second alert too.
        const bool stillWaiting =
            previous && previous->event == DodiAgentPhase::needsYou && now - previous->timestamp < alertWindow;
        if (!stillWaiting) alerts.push_back(event);
    }
    if (latest.size() > capacity) {
        std::vector<std::pair<double, std::string>> byAge;
        byAge.reserve(latest.size());
        for (const auto& [key, event] : latest)
            byAge.emplace_back(event.timestamp, key);
        std::sort(byAge.begin(), byAge.end());
        // With 203 sessions the three with the oldest timestamps go.
        for (std::size_t i = 0; i < byAge.size() - capacity; ++i)
            latest.erase(byAge[i].second);
    }
    return alerts;
}

std::vector<DodiAgentEvent> DodiAgentState::sessions(double now) const {
    std::vector<DodiAgentEvent> live;
    for (const auto& [key, event] : latest) {
        if (now - event.timestamp < lifetime(event.event) && !(event.timestamp - now > futureSlack))
            live.push_back(event);
    }
    std::sort(live.begin(), live.end(), [](const DodiAgentEvent& a, const DodiAgentEvent& b) {
        if (urgency(a.event) != urgency(b.event)) return urgency(a.event) > urgency(b.event);
        if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
        return a.key() < b.key();
    });
    return live;
}

std::optional<DodiAgentEvent> DodiAgentState::mostUrgent(double now) const {
    auto live = sessions(now);
    if (live.empty()) return std::nullopt;
    return live.front();
}

void DodiAgentState::clear(DodiProvider agent) {
    std::erase_if(latest, [agent](const auto& entry) { return entry.second.agent == agent; });
}

} // namespace quillabode
