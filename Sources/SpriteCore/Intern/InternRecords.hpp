#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillabode {

// The calendar assistant's plain records. Texts compare under canonical equivalence (NFC).

/// A start and an end instant.
struct DateInterval {
    Date start;
    Date end;
    double duration() const { return end - start; }
    bool operator==(const DateInterval&) const = default;
};

/// The kind of account that holds a calendar.
enum class InternAccountKind { exchange, calDAV, local, other };
std::string toString(InternAccountKind kind);
std::optional<InternAccountKind> internAccountKindFromString(std::string_view text);

/// Whether the assistant may read and change the user's calendars.
enum class InternCalendarAccess { notRequested, fullAccess, denied, restricted, writeOnly };
std::string toString(InternCalendarAccess access);
/// The case of an exact raw value ("fullAccess"); nullopt for any other text.
std::optional<InternCalendarAccess> internCalendarAccessFromString(std::string_view text);

struct InternCalendar {
    std::string id;
    std::string title;
    bool writable = false;
    std::string sourceTitle;
    InternAccountKind sourceKind = InternAccountKind::other;
    bool operator==(const InternCalendar& other) const;
};

/// A meeting room seen as an attendee; `id` is its lower-cased address.
struct InternRoom {
    std::string id;
    std::string name;
    bool operator==(const InternRoom& other) const;
};

/// A snapshot of one occurrence of an event. Equality over every field is how a change since reading
/// is detected.
struct InternEvent {
    std::string id;
    std::string calendarID;
    std::string title;
    Date start;
    Date end;
    bool allDay = false;
    bool blocksTime = true;
    bool owned = true;
    bool hasOtherPeople = false;
    std::vector<InternRoom> rooms;
    std::optional<std::string> revision;
    bool operator==(const InternEvent& other) const;
};

/// One proposed calendar change.
struct CalendarMutation {
    struct Focus {
        std::string calendarID;
        std::string title;
        Date start;
        Date end;
        bool operator==(const Focus& other) const;
    };
    struct Move {
        InternEvent event;
        Date start;
        Date end;
        bool operator==(const Move&) const = default;
    };
    struct Decline {
        InternEvent event;
        bool operator==(const Decline&) const = default;
    };
    struct Delete {
        InternEvent event;
        bool operator==(const Delete&) const = default;
    };

    std::variant<Focus, Move, Decline, Delete> change;

    static CalendarMutation focus(std::string calendarID, std::string title, Date start, Date end) {
        return {Focus{std::move(calendarID), std::move(title), start, end}};
    }
    static CalendarMutation move(InternEvent event, Date start, Date end) {
        return {Move{std::move(event), start, end}};
    }
    static CalendarMutation decline(InternEvent event) { return {Decline{std::move(event)}}; }
    static CalendarMutation remove(InternEvent event) { return {Delete{std::move(event)}}; }

    /// The focus block's calendar, or the event's.
    const std::string& calendarID() const;
    /// The event the change is planned on; none for a focus block.
    const InternEvent* event() const;

    bool operator==(const CalendarMutation&) const = default;
};

/// The working day: minutes after local midnight and the weekdays (1 = Sunday … 7 = Saturday).
class InternWorkingHours {
public:
    /// Throws InternError::invalid("Working hours") unless 0 ≤ start ≤ 1439, 1 ≤ end ≤ 1440, start < end
    /// and the weekdays are a non-empty set within 1 to 7.
    InternWorkingHours(std::int64_t startMinute, std::int64_t endMinute, std::set<std::int64_t> weekdays);

    std::int64_t startMinute() const { return startMinute_; }
    std::int64_t endMinute() const { return endMinute_; }
    const std::set<std::int64_t>& weekdays() const { return weekdays_; }

    bool operator==(const InternWorkingHours&) const = default;

private:
    std::int64_t startMinute_;
    std::int64_t endMinute_;
    std::set<std::int64_t> weekdays_;
};

/// Whether a room's bookings can be seen, and its busy times when they can.
struct InternRoomAvailability {
    struct Visible {
        std::string calendarID;
        std::vector<DateInterval> busy;
        bool operator==(const Visible&) const = default;
    };
    struct CannotSee {
        std::string message;
        bool operator==(const CannotSee&) const = default;
    };
    std::variant<Visible, CannotSee> answer;
    bool operator==(const InternRoomAvailability&) const = default;
};

/// How instants are written in the records' JSON.
enum class InternDateEncoding {
    /// Seconds since 2001-01-01 as a number.
    referenceSeconds,
    /// ISO 8601 text in UTC with "Z" and whole seconds, as the language model reads them.
    iso8601,
};

/// A record's JSON lacked a required member or had one of the wrong type.
class InternDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

OrderedJson toJson(const InternCalendar& calendar);
OrderedJson toJson(const InternRoom& room);
OrderedJson toJson(const InternEvent& event, InternDateEncoding dates);

/// Decoders; throw InternDecodingError naming the member that failed.
InternCalendar decodeInternCalendar(const Json& json);
InternRoom decodeInternRoom(const Json& json);
InternEvent decodeInternEvent(const Json& json, InternDateEncoding dates);

} // namespace quillabode
