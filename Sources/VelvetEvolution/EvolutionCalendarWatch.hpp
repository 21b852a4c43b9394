#pragma once

#include "EvolutionInternStore.hpp"
#include "Intern/InternCalendarWatch.hpp"

#include <cstddef>
#include <memory>

namespace quillabode {

/// Watches the user's writable calendars in Evolution Data Server: a live query on each reports events
/// added, changed or removed, and the calendar registry reports calendars added, removed, enabled or
/// disabled. A burst of reports becomes one `changed` call a moment later, on the watch's own thread.
class EvolutionCalendarWatch final : public InternCalendarWatch {
public:
    /// How long reports are gathered into one.
    static constexpr unsigned coalesceMilliseconds = 250;

    EvolutionCalendarWatch();
    ~EvolutionCalendarWatch() override;
    EvolutionCalendarWatch(const EvolutionCalendarWatch&) = delete;
    EvolutionCalendarWatch& operator=(const EvolutionCalendarWatch&) = delete;

    /// Returns at once; the queries start on the watch's own thread.
    void start(std::function<void()> changed) override;
    /// How many calendars have a live query, once every earlier `start` has run (zero where the registry is
    /// unreachable).
    std::size_t watchedCalendars() const;

    struct Views;

private:
    std::unique_ptr<EvolutionInternStore::Worker> worker_;
    std::unique_ptr<Views> views_;
};

} // namespace quillabode
