/*
 * Compares the calendar records, turns them into JSON and reads them back. Encoding and decoding
 * an event both take a date encoding, and the two sides must use the same one, since one writes
 * text and the other a number. Decoders go through shared helpers that throw at the first member
 * that is absent or of the wrong type, so a caller gets a complete record or an exception. Enum
 * names come from two tables that serve both directions. Equality treats canonically equivalent
 * texts as the same and compares the other fields exactly.
 */
#include "Intern/InternRecords.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace quillabode {

namespace {

using UnicodeText::canonicallyEqual;

// Each text is both written and parsed, so changing one makes JSON that holds the old text
// undecodable.
constexpr std::array<std::pair<InternAccountKind, const char*>, 4> accountKinds{{
    {InternAccountKind::exchange, "exchange"},
    {InternAccountKind::calDAV, "calDAV"},
    {InternAccountKind::local, "local"},
    {InternAccountKind::other, "other"},
}};

constexpr std::array<std::pair<InternCalendarAccess, const char*>, 5> accesses{{
    {InternCalendarAccess::notRequested, "notRequested"},
    {InternCalendarAccess::fullAccess, "fullAccess"},
    {InternCalendarAccess::denied, "denied"},
    {InternCalendarAccess::restricted, "restricted"},
    {InternCalendarAccess::writeOnly, "writeOnly"},
}};

// Two absent texts are equal, but an absent text differs from an empty one.
bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || canonicallyEqual(*a, *b);
}

// ISO text carries whole seconds, so the fraction is dropped downwards, also before the reference
// date: 10.9 becomes 10 and -0.5 becomes -1. An event with fractional times therefore doesn't
// compare equal after a round trip through this encoding; the numeric form keeps the fraction.
Json dateJson(Date date, InternDateEncoding dates) {
    if (dates == InternDateEncoding::iso8601) return formatISO8601(Date{std::floor(date.secondsSinceReferenceDate)});
    return date.secondsSinceReferenceDate;
}

// The result refers into the given JSON, which must outlive it. A member that is present but null
// passes here and is refused by the caller's type check.
const Json& required(const Json& json, const char* key) {
    if (!json.is_object()) throw InternDecodingError("Expected an object");
    const auto found = json.find(key);
    if (found == json.end()) throw InternDecodingError(std::string("Missing key \"") + key + "\"");
    return *found;
}

[[noreturn]] void mistyped(const char* key) {
    throw InternDecodingError(std::string("Wrong type for key \"") + key + "\"");
}

std::string requiredString(const Json& json, const char* key) {
    const Json& value = required(json, key);
    if (!value.is_string()) mistyped(key);
    return value.get<std::string>();
}

bool requiredBool(const Json& json, const char* key) {
    const Json& value = required(json, key);
    if (!value.is_boolean()) mistyped(key);
    return value.get<bool>();
}

// Text that doesn't parse and numbers that aren't finite are reported as a wrong type. The
// dereferences below are sound because mistyped never returns.
Date requiredDate(const Json& json, const char* key, InternDateEncoding dates) {
    const Json& value = required(json, key);
    if (dates == InternDateEncoding::iso8601) {
        if (!value.is_string()) mistyped(key);
        const auto parsed = parseISO8601(value.get<std::string>());
        if (!parsed) mistyped(key);
        return *parsed;
    }
    const auto number = json_read::number(value);
    if (!number || !std::isfinite(*number)) mistyped(key);
    return Date{*number};
}

} // namespace

std::string toString(InternAccountKind kind) {
    for (const auto& [value, text] : accountKinds)
        if (value == kind) return text;
    return "other";
}

// The match is exact and case-sensitive: "calDAV" is found, "caldav" gives nullopt.
std::optional<InternAccountKind> internAccountKindFromString(std::string_view text) {
    for (const auto& [value, raw] : accountKinds)
        if (text == raw) return value;
    return std::nullopt;
}

std::string toString(InternCalendarAccess access) {
    for (const auto& [value, text] : accesses)
        if (value == access) return text;
    // Reached only by a value outside the table, which then reads as having no access.
    return "denied";
}

std::optional<InternCalendarAccess> internCalendarAccessFromString(std::string_view text) {
    for (const auto& [value, raw] : accesses)
        if (text == raw) return value;
    return std::nullopt;
}

bool InternCalendar::operator==(const InternCalendar& other) const {
    return canonicallyEqual(id, other.id) && canonicallyEqual(title, other.title) && writable == other.writable &&
           canonicallyEqual(sourceTitle, other.sourceTitle) && sourceKind == other.sourceKind;
}

bool InternRoom::operator==(const InternRoom& other) const {
    return canonicallyEqual(id, other.id) && canonicallyEqual(name, other.name);
}

// Rooms compare in order, so the same rooms listed differently count as a change. A revision that
// appears or disappears does too.
bool InternEvent::operator==(const InternEvent& other) const {
    return canonicallyEqual(id, other.id) && canonicallyEqual(calendarID, other.calendarID) &&
           canonicallyEqual(title, other.title) && start == other.start && end == other.end && allDay == other.allDay &&
           blocksTime == other.blocksTime && owned == other.owned && hasOtherPeople == other.hasOtherPeople &&
           rooms == other.rooms && sameOptionalText(revision, other.revision);
}

// Written out because a defaulted comparison would compare the texts byte by byte. The event-based
// changes can default theirs, as they rely on the event's own equality.
bool CalendarMutation::Focus::operator==(const Focus& other) const {
    return canonicallyEqual(calendarID, other.calendarID) && canonicallyEqual(title, other.title) &&
           start == other.start && end == other.end;
}

// Every alternative other than Focus must be handled in event(), or the dereference here would hit
// null. The reference lives only as long as this mutation keeps its current change.
const std::string& CalendarMutation::calendarID() const {
    if (const auto* focus = std::get_if<Focus>(&change)) return focus->calendarID;
    return event()->calendarID;
}

const InternEvent* CalendarMutation::event() const {
    if (const auto* move = std::get_if<Move>(&change)) return &move->event;
    if (const auto* decline = std::get_if<Decline>(&change)) return &decline->event;
    if (const auto* remove = std::get_if<Delete>(&change)) return &remove->event;
    return nullptr;
}

InternWorkingHours::InternWorkingHours(std::int64_t startMinute, std::int64_t endMinute,
                                       std::set<std::int64_t> weekdays)
    : startMinute_(startMinute), endMinute_(endMinute), weekdays_(std::move(weekdays)) {
    // The set is sorted, so checking its first and last elements bounds all the weekdays; the
    // emptiness test must come first because both are dereferenced. 540 to 1020 passes, as does
    // 1439 to 1440, while 1320 to 360 fails: hours can't run past midnight.
    const bool valid = startMinute_ >= 0 && startMinute_ <= 1439 && endMinute_ >= 1 && endMinute_ <= 1440 &&
                       startMinute_ < endMinute_ && !weekdays_.empty() && *weekdays_.begin() >= 1 &&
                       *weekdays_.rbegin() <= 7;
    if (!valid) throw InternError::invalid("Working hours");
}

OrderedJson toJson(const InternCalendar& calendar) {
    OrderedJson json = OrderedJson::object();
    json["id"] = calendar.id;
    json["title"] = calendar.title;
    json["writable"] = calendar.writable;
    json["sourceTitle"] = calendar.sourceTitle;
    json["sourceKind"] = toString(calendar.sourceKind);
    return json;
}

OrderedJson toJson(const InternRoom& room) {
    OrderedJson json = OrderedJson::object();
    json["id"] = room.id;
    json["name"] = room.name;
    return json;
}

OrderedJson toJson(const InternEvent& event, InternDateEncoding dates) {
    OrderedJson json = OrderedJson::object();
    json["id"] = event.id;
    json["calendarID"] = event.calendarID;
    json["title"] = event.title;
    json["start"] = dateJson(event.start, dates);
    json["end"] = dateJson(event.end, dates);
    json["allDay"] = event.allDay;
    json["blocksTime"] = event.blocksTime;
    json["owned"] = event.owned;
    json["hasOtherPeople"] = event.hasOtherPeople;
    OrderedJson rooms = OrderedJson::array();
    for (const auto& room : event.rooms)
        rooms.push_back(toJson(room));
    // Written even when empty, because the decoder requires the member.
    json["rooms"] = std::move(rooms);
    // An absent revision leaves the member out instead of writing null; the decoder accepts either
    // form.
    if (event.revision) json["revision"] = *event.revision;
    return json;
}

InternCalendar decodeInternCalendar(const Json& json) {
    InternCalendar calendar;
    calendar.id = requiredString(json, "id");
    calendar.title = requiredString(json, "title");
    calendar.writable = requiredBool(json, "writable");
    calendar.sourceTitle = requiredString(json, "sourceTitle");
    const auto kind = internAccountKindFromString(requiredString(json, "sourceKind"));
    // An unknown kind is refused, not mapped to "other".
    if (!kind) mistyped("sourceKind");
    calendar.sourceKind = *kind;
    return calendar;
}

InternRoom decodeInternRoom(const Json& json) {
    return InternRoom{requiredString(json, "id"), requiredString(json, "name")};
}

// Members are read in a fixed order, so when several are bad the exception names the first one. A
// bad room fails the whole event, and its message names the room's own key.
InternEvent decodeInternEvent(const Json& json, InternDateEncoding dates) {
    InternEvent event;
    event.id = requiredString(json, "id");
    event.calendarID = requiredString(json, "calendarID");
    event.title = requiredString(json, "title");
    event.start = requiredDate(json, "start", dates);
    event.end = requiredDate(json, "end", dates);
    event.allDay = requiredBool(json, "allDay");
    event.blocksTime = requiredBool(json, "blocksTime");
    event.owned = requiredBool(json, "owned");
    event.hasOtherPeople = requiredBool(json, "hasOtherPeople");
    const Json& rooms = required(json, "rooms");
    if (!rooms.is_array()) mistyped("rooms");
    for (const auto& room : rooms)
        event.rooms.push_back(decodeInternRoom(room));
    // Searching directly is fine here, since the required members above have already proved that
    // the JSON is an object.
    const auto revision = json.find("revision");
    if (revision != json.end() && !revision->is_null()) {
        if (!revision->is_string()) mistyped("revision");
        event.revision = revision->get<std::string>();
    }
    return event;
}

} // namespace quillabode
