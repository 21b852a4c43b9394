/*
 * Turns libical's event components into the assistant's snapshots, and builds and takes apart the
 * keys that name single occurrences. Calendar text enters through snapshotsOfText, which parses
 * it, gets each event's times from writtenInterval and hands both to snapshot. A caller that
 * already has an occurrence's start and end can go straight to snapshot. Times pass through
 * instantOf, which picks the zone to read them in. libical keeps its position in a property walk
 * inside the component itself, so one component must not be walked from two places at once.
 */
#include "Intern/InternICalendar.hpp"

#include "Foundation/UnicodeText.hpp"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace quillabode {

namespace {

// Valid text is returned as it came; only broken UTF-8 takes the round trip through UTF-32.
std::string validText(std::string text) {
    if (UnicodeText::isValidUTF8(text)) return text;
    return UnicodeText::fromUTF32(UnicodeText::toUTF32(text));
}

// Lowercasing comes before the prefix test, so "MAILTO:Room1" also loses its seven characters and
// becomes "room1".
std::string withoutMailto(std::string_view address) {
    std::string lowered = UnicodeText::lowercased(UnicodeText::trimmed(address));
    if (lowered.rfind("mailto:", 0) == 0) lowered.erase(0, 7);
    return lowered;
}

/// libical must report problems as values, never abort the process over a damaged file.
void quietLibical() {
    // The setting is global to libical, so once per process is enough, from whichever entry point
    // runs first.
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// The text belongs to libical, so it is copied at once. A missing parameter becomes an empty
// string, which participantStatus and participantType read as their defaults.
std::string parameterText(icalproperty* property, const char* name) {
    const char* value = icalproperty_get_parameter_as_string(property, name);
    return value == nullptr ? std::string() : std::string(value);
}

// One ATTENDEE line. The address stays exactly as written, because the revision is built from it;
// only the name has been made valid UTF-8.
struct Attendee {
    std::string address;
    std::string name;
    int status;
    int type;
};

std::vector<Attendee> attendeesOf(icalcomponent* event) {
    std::vector<Attendee> attendees;
    for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        const char* address = icalproperty_get_attendee(property);
        attendees.push_back(Attendee{address == nullptr ? std::string() : std::string(address),
                                     validText(parameterText(property, "CN")),
                                     InternICalendar::participantStatus(parameterText(property, "PARTSTAT")),
                                     InternICalendar::participantType(parameterText(property, "CUTYPE"))});
    }
    return attendees;
}

// Reads DTSTART or DTEND as an instant. The property is looked up first because libical would
// otherwise work out a missing end from DURATION, a step writtenInterval takes itself.
std::optional<Date> instant(icalcomponent* event, icalproperty_kind kind, const TimeZone& floatingZone) {
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (property == nullptr) return std::nullopt;
    icaltimetype time =
        kind == ICAL_DTSTART_PROPERTY ? icalcomponent_get_dtstart(event) : icalcomponent_get_dtend(event);
    if (time.zone == nullptr && !time.is_date && !icaltime_is_utc(time)) {
        // A TZID that libical could not resolve may still name a zone of the system's database.
        const std::string tzid = parameterText(property, "TZID");
        // The time has no zone attached here, so instantOf reads it as wall time in the zone
        // passed to it, which is now the named one.
        if (!tzid.empty())
            if (const auto zone = TimeZone::named(tzid)) return InternICalendar::instantOf(time, *zone);
    }
    return InternICalendar::instantOf(time, floatingZone);
}

} // namespace

InternCalendarIdentity::InternCalendarIdentity(std::vector<std::string> addresses) {
    for (const auto& address : addresses) {
        // Addresses are normalized once here, and blank ones dropped, so isUser only has to
        // normalize its argument and compare.
        std::string plain = withoutMailto(address);
        if (!plain.empty()) addresses_.push_back(std::move(plain));
    }
}

// An empty address never matches, so an attendee without one counts as somebody else.
bool InternCalendarIdentity::isUser(std::string_view calendarAddress) const {
    const std::string plain = withoutMailto(calendarAddress);
    return !plain.empty() && std::find(addresses_.begin(), addresses_.end(), plain) != addresses_.end();
}

namespace InternICalendar {

std::optional<Date> instantOf(const icaltimetype& time, const TimeZone& floatingZone) {
    // Month and day must be in range before wall casts them to unsigned, where a negative number
    // would turn into a huge one.
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time) || time.year < 1 || time.year > 9999 ||
        time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31)
        return std::nullopt;
    // Reads the clock fields in the given zone. All-day values start at midnight, and out-of-range
    // fields are pulled to the nearest limit; second 60 is let through for leap seconds.
    const auto wall = [&](const TimeZone& zone) {
        return zone.date(time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day),
                         time.is_date ? 0u : static_cast<unsigned>(std::clamp(time.hour, 0, 23)),
                         time.is_date ? 0u : static_cast<unsigned>(std::clamp(time.minute, 0, 59)),
                         time.is_date ? 0.0 : static_cast<double>(std::clamp(time.second, 0, 60)));
    };
    if (time.is_date) return wall(floatingZone);
    // UTC is itself a zone object in libical, so it is settled before the general zone lookup.
    if (icaltime_is_utc(time)) return wall(TimeZone::utc());
    if (time.zone != nullptr) {
        // The system's database first, so that every part of the program agrees on a zone's rules.
        auto* zone = const_cast<icaltimezone*>(time.zone);
        // Each getter may load the zone and replace the text the other returned: copy at once.
        const char* location = icaltimezone_get_location(zone);
        const std::string locationName = location == nullptr ? "" : location;
        if (const auto known = TimeZone::named(locationName)) return wall(*known);
        const char* tzid = icaltimezone_get_tzid(zone);
        const std::string tzidName = tzid == nullptr ? "" : tzid;
        if (const auto known = TimeZone::named(tzidName)) return wall(*known);
        // The system knows neither name, so the rules that came with the zone decide.
        return Date::fromUnix(static_cast<double>(icaltime_as_timet_with_zone(time, zone)));
    }
    return wall(floatingZone);
}

std::string decimalSeconds(double seconds) {
    // Fixed notation of a double stays below 400 characters: 309 digits for the largest value,
    // somewhat over 320 decimal places for the smallest.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // Whole numbers come out of to_chars without a point. Infinity and NaN are left as words, with
    // no fraction added.
    if (text.find('.') == std::string::npos && std::isfinite(seconds)) text += ".0";
    return text;
}

// Calendar "work/a", UID "u1" and start 1700000000 give "work%2Fa/u1|1700000000.0". The UID needs
// no escaping, since parseEventKey ends the calendar at the first "/" and begins the start after
// the last "|".
std::string eventKey(std::string_view calendarID, std::string_view uid, Date start) {
    std::string key;
    for (const char c : calendarID) {
        if (c == '%')
            key += "%25";
        else if (c == '/')
            key += "%2F";
        else
            key += c;
    }
    return key + "/" + std::string(uid) + "|" + decimalSeconds(start.unixSeconds());
}

// Undoes eventKey. In "a/b|c|5.0" the last "|" splits off 5.0 and the first "/" splits off "a",
// leaving "b|c" as the UID.
std::optional<EventKey> parseEventKey(std::string_view key) {
    const auto bar = key.rfind('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view number = key.substr(bar + 1);
    double seconds = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    // The number must use up all the text after the bar, so "5.0x" is refused; "inf" and "nan" do
    // parse and are refused by the finite test.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(seconds)) return std::nullopt;
    const std::string_view head = key.substr(0, bar);
    const auto slash = head.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    EventKey parsed;
    const std::string_view calendar = head.substr(0, slash);
    for (std::size_t i = 0; i < calendar.size(); ++i) {
        if (calendar[i] != '%') {
            parsed.calendarID += calendar[i];
            continue;
        }
        // Near the end substr returns fewer than three characters, so a trailing "%" or "%2"
        // matches neither escape and the key is refused.
        const std::string_view escape = calendar.substr(i, 3);
        if (escape == "%25")
            parsed.calendarID += '%';
        else if (escape == "%2F")
            parsed.calendarID += '/';
        else
            return std::nullopt;
        // Together with the loop's own step this moves past all three characters of the escape.
        i += 2;
    }
    parsed.uid = std::string(head.substr(slash + 1));
    parsed.start = Date::fromUnix(seconds);
    return parsed;
}

// Letter case is ignored. snapshot compares against 3 for a declined answer, and the number is
// also written into the revision, so changing the numbering changes both.
int participantStatus(std::string_view partstat) {
    const std::string upper = UnicodeText::uppercased(partstat);
    if (upper.empty() || upper == "NEEDS-ACTION") return 1;
    if (upper == "ACCEPTED") return 2;
    if (upper == "DECLINED") return 3;
    if (upper == "TENTATIVE") return 4;
    if (upper == "DELEGATED") return 5;
    if (upper == "COMPLETED") return 6;
    if (upper == "IN-PROCESS") return 7;
    return 0;
}

// snapshot lists types 2 and 3 as rooms, so these numbers must stay in step with its test.
int participantType(std::string_view cutype) {
    const std::string upper = UnicodeText::uppercased(cutype);
    if (upper.empty() || upper == "INDIVIDUAL") return 1;
    if (upper == "ROOM") return 2;
    if (upper == "RESOURCE") return 3;
    if (upper == "GROUP") return 4;
    return 0;
}

// Combines what the component says with the occurrence's times and the identity passed in. The
// times are taken as given and not checked against DTSTART.
InternEvent snapshot(const icalcomponent_impl* constEvent, Date start, Date end, const std::string& calendarID,
                     const InternCalendarIdentity& identity) {
    quietLibical();
    // libical's getters take non-const pointers but do not change the component.
    auto* event = const_cast<icalcomponent*>(constEvent);
    constexpr int declined = 3;
    const std::vector<Attendee> attendees = attendeesOf(event);

    // The first attendee that matches the user decides, even if a second of their addresses is
    // listed with another answer.
    const auto user = std::find_if(attendees.begin(), attendees.end(),
                                   [&](const Attendee& attendee) { return identity.isUser(attendee.address); });
    const bool userDeclined = user != attendees.end() && user->status == declined;

    InternEvent snapshot;
    // An event the user declined lists no rooms. Otherwise rooms and resources are listed unless
    // they declined themselves.
    if (!userDeclined) {
        for (const auto& attendee : attendees) {
            if ((attendee.type != 2 && attendee.type != 3) || attendee.status == declined) continue;
            const std::string address = validText(attendee.address);
            // Only the case of the first value changes, so "MAILTO:Room1" is stored as
            // "mailto:room1" with its prefix. A room without a name shows its address.
            snapshot.rooms.push_back(
                InternRoom{UnicodeText::lowercased(address), attendee.name.empty() ? address : attendee.name});
        }
    }
    const char* uid = icalcomponent_get_uid(event);
    // The key uses the occurrence's start, not DTSTART, so each repetition of an event gets its
    // own key.
    snapshot.id = eventKey(calendarID, uid == nullptr ? "" : uid, start);
    snapshot.calendarID = calendarID;
    const char* summary = icalcomponent_get_summary(event);
    snapshot.title = summary == nullptr || summary[0] == '\0' ? "Untitled" : validText(summary);
    snapshot.start = start;
    snapshot.end = end;
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    // An instant cannot tell an all-day event from one that starts at midnight, so the value type
    // of DTSTART decides.
    snapshot.allDay = dtstart != nullptr && icalproperty_get_dtstart(dtstart).is_date;

    icalproperty* transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY);
    // An event without TRANSP counts as busy.
    const bool free = transp != nullptr && (icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT ||
                                            icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENTNOCONFLICT);
    const bool cancelled = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY) != nullptr &&
                           icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    // Tentative and unanswered invitations still block time; only a declined, cancelled or
    // transparent event does not.
    snapshot.blocksTime = !userDeclined && !cancelled && !free;

    icalproperty* organizer = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY);
    const char* organizerAddress = organizer == nullptr ? nullptr : icalproperty_get_organizer(organizer);
    // An event without an organizer, or with an empty organizer address, counts as the user's own.
    snapshot.owned = organizer == nullptr || organizerAddress == nullptr || organizerAddress[0] == '\0' ||
                     identity.isUser(organizerAddress);
    // Counts every attendee who is not the user, rooms included, whatever their answer.
    snapshot.hasOtherPeople = std::any_of(attendees.begin(), attendees.end(),
                                          [&](const Attendee& attendee) { return !identity.isUser(attendee.address); });

    // Stays 0 when LAST-MODIFIED is missing or invalid, and the revision then rests on the
    // attendees alone.
    double modified = 0;
    if (icalproperty* lastModified = icalcomponent_get_first_property(event, ICAL_LASTMODIFIED_PROPERTY)) {
        const icaltimetype time = icalproperty_get_lastmodified(lastModified);
        if (!icaltime_is_null_time(time) && icaltime_is_valid_time(time))
            modified = static_cast<double>(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
    }
    std::vector<std::string> entries;
    for (const auto& attendee : attendees)
        entries.push_back(attendee.address + "|" + std::to_string(attendee.status));
    // Sorting keeps the revision the same when the attendees are merely written in another order.
    // With modified 1700000000, "b" accepted and "a" unanswered, it is "1700000000.0|a|1;b|2".
    std::sort(entries.begin(), entries.end());
    std::string revision = decimalSeconds(modified) + "|";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) revision += ";";
        revision += entries[i];
    }
    snapshot.revision = std::move(revision);
    return snapshot;
}

// Tries DTEND, then DURATION, then the default length. An end before the start or a negative
// duration is passed over, so the interval never runs backwards.
std::optional<DateInterval> writtenInterval(const icalcomponent_impl* constEvent, const TimeZone& floatingZone) {
    quietLibical();
    auto* event = const_cast<icalcomponent*>(constEvent);
    const auto start = instant(event, ICAL_DTSTART_PROPERTY, floatingZone);
    if (!start) return std::nullopt;
    if (const auto end = instant(event, ICAL_DTEND_PROPERTY, floatingZone); end && *end >= *start)
        return DateInterval{*start, *end};
    if (icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype length = icalproperty_get_duration(duration);
        const auto seconds = static_cast<double>(icaldurationtype_as_int(length));
        if (!icaldurationtype_is_bad_duration(length) && seconds >= 0) return DateInterval{*start, *start + seconds};
    }
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    // The next day is counted in the zone's calendar, because a day on which the clocks change
    // does not last 24 hours. The property exists, since a start was read from it above.
    if (icalproperty_get_dtstart(dtstart).is_date) return DateInterval{*start, floatingZone.addingDays(*start, 1)};
    return DateInterval{*start, *start};
}

std::vector<InternEvent> snapshotsOfText(std::string_view ics, const std::string& calendarID,
                                         const InternCalendarIdentity& identity, const TimeZone& floatingZone) {
    quietLibical();
    // The view need not end in a NUL, which the C parser requires, so the text is copied, up to
    // the first NUL if it contains one.
    const std::string text(ics.substr(0, ics.find('\0')));
    // Owns the whole parsed tree. The event pointers below point into it and are valid only until
    // this function returns.
    std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> root(icalparser_parse_string(text.c_str()),
                                                                       &icalcomponent_free);
    std::vector<InternEvent> snapshots;
    if (!root) return snapshots;
    const auto take = [&](icalcomponent* event) {
        if (const auto interval = writtenInterval(event, floatingZone))
            snapshots.push_back(snapshot(event, interval->start, interval->end, calendarID, identity));
    };
    // A bare VEVENT is the root itself and would not be found among its own children.
    if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) {
        take(root.get());
        return snapshots;
    }
    // The root holds the position of this walk, while take moves only the position inside each
    // event, so the two do not disturb each other.
    for (icalcomponent* event = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); event != nullptr;
         event = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
        take(event);
    return snapshots;
}

} // namespace InternICalendar

} // namespace quillabode
