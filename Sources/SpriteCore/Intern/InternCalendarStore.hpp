#pragma once

#include "Intern/InternRecords.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// The answer to every decline: responding to an invitation is left to the user's calendar app.
inline constexpr const char* declineUnsupportedMessage =
    "Open your calendar app to decline this invitation. Quillabode cannot change attendee responses.";

/// Why the calendars are out of reach while access says "restricted": the session has no bus, the calendar
/// service is not installed (nothing on the bus can start it), or it is installed but not running.
enum class InternCalendarOutage { noSessionBus, notInstalled, notRunning };

/// What to tell the user while the calendar service is out of reach for that reason: what is missing, and what
/// to do before "Check again".
std::string adviceFor(InternCalendarOutage outage);

/// Whether the calendar service's programs (the registry and the calendar factory) are on this computer.
bool calendarServiceProgramsInstalled();

/// The one road to the user's calendars. Every call reads the calendars afresh; an implementation
/// keeps no snapshot of its own. Failures are InternError, or InternStoreFailure for a refused save.
class InternCalendarStore {
public:
    virtual ~InternCalendarStore() = default;

    /// The current permission; never asks the user.
    virtual InternCalendarAccess access() const = 0;
    /// After access() said "restricted": why, when the store can tell; none otherwise.
    virtual std::optional<InternCalendarOutage> outage() const { return std::nullopt; }
    /// Asks for full access; `done` gets whether it was granted, or the request's failure.
    virtual void requestAccess(std::function<void(bool granted, std::exception_ptr failure)> done) = 0;
    /// Every event calendar of every account, in the store's order.
    virtual std::vector<InternCalendar> calendars() = 0;
    /// The occurrences in the interval on the given calendars (all when absent; none for an empty
    /// list). An id that names no calendar: InternError::invalid("Missing calendar").
    virtual std::vector<InternEvent> events(const DateInterval& in,
                                            const std::optional<std::vector<std::string>>& calendarIDs) = 0;
    /// A fresh snapshot of the occurrence with that key, or none.
    virtual std::optional<InternEvent> event(const std::string& id) = 0;
    /// Makes the change, but only to an event that is still exactly as it was read.
    virtual void apply(const CalendarMutation& mutation) = 0;
};

} // namespace quillabode
