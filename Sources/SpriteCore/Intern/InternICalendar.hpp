#pragma once

#include "Foundation/TimeZone.hpp"
#include "Intern/InternRecords.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct icalcomponent_impl;
struct icaltimetype;

namespace quillabode {

/// The addresses that are the user: their mail identities and the calendar account's own address.
/// Compared without case and without a "mailto:" prefix.
class InternCalendarIdentity {
public:
    InternCalendarIdentity() = default;
    explicit InternCalendarIdentity(std::vector<std::string> addresses);
    bool isUser(std::string_view calendarAddress) const;
    const std::vector<std::string>& addresses() const { return addresses_; }

private:
    std::vector<std::string> addresses_;
};

/// The mapping from iCalendar events to the assistant's snapshots: event keys, revision fingerprints,
/// rooms, busy and ownership. Pure; the calendar store hands it the components it reads.
namespace InternICalendar {

/// Seconds as the shortest decimal text that reads back to the same value, always with a fraction
/// ("1700000000.0", "1700000000.25").
std::string decimalSeconds(double seconds);

/// "calendar/UID|start seconds since 1970": names one occurrence of a possibly repeating event in one
/// calendar. The same event in two calendars (an invitation on two accounts, a meeting also in a
/// subscribed calendar) shares its UID, so the calendar is part of the key; a "/" or "%" in the
/// calendar's id is written as "%2F" or "%25", so the first "/" always ends it.
std::string eventKey(std::string_view calendarID, std::string_view uid, Date start);

struct EventKey {
    std::string calendarID;
    std::string uid;
    Date start;
};

/// The parts of a key: the start after its last "|", the calendar before its first "/"; none when
/// either is missing, the calendar's escapes are broken or the start is not a finite number.
std::optional<EventKey> parseEventKey(std::string_view key);

/// An attendee's response as a participant status number: 1 needs action (also when absent),
/// 2 accepted, 3 declined, 4 tentative, 5 delegated, 6 completed, 7 in process, 0 anything else.
int participantStatus(std::string_view partstat);
/// An attendee's kind as a participant type number: 1 person (also when absent), 2 room, 3 resource,
/// 4 group, 0 anything else.
int participantType(std::string_view cutype);

/// The snapshot of one occurrence of a VEVENT. `start` and `end` are the occurrence's instants (a
/// repeating event's component holds only its first); the calendar's id and the user's identity come
/// from the store.
InternEvent snapshot(const icalcomponent_impl* event, Date start, Date end, const std::string& calendarID,
                     const InternCalendarIdentity& identity);

/// The instant of an iCalendar time: UTC as is; a zoned time by the system's database when it knows
/// the zone, else by the zone's own rules; floating and all-day (date) values as wall time in
/// `floatingZone`. None for a null or invalid time.
std::optional<Date> instantOf(const icaltimetype& time, const TimeZone& floatingZone);

/// The start and end of a VEVENT as written: a date-time in its zone (TZID resolved from the
/// calendar's own VTIMEZONEs or the system's database), in UTC, or floating and all-day values in
/// `floatingZone`. An event without an end lasts a day when all-day, else nothing. None when the event
/// has no valid start.
std::optional<DateInterval> writtenInterval(const icalcomponent_impl* event, const TimeZone& floatingZone);

/// Every VEVENT of an iCalendar text (a VCALENDAR, or a single VEVENT), at its written times, without
/// expanding repetitions. Components without a valid start are skipped. Nothing for text that is not
/// iCalendar.
std::vector<InternEvent> snapshotsOfText(std::string_view ics, const std::string& calendarID,
                                         const InternCalendarIdentity& identity, const TimeZone& floatingZone);

} // namespace InternICalendar

} // namespace quillabode
