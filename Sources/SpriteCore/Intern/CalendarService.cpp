/*
 * Answers calendar questions from the store and turns changes into proposals that wait for
 * confirmation. Event reads pass the access gate and the range check, then are filtered and sorted
 * here; today's events, free slots and used rooms all build on that one read. A change is
 * validated and kept in pending_ by propose, then taken out, validated again and applied by
 * confirm. A room must be bound to a calendar before its availability can be shown. Time comes
 * from now_ and day boundaries from timeZone_.
 */
#include "Intern/CalendarService.hpp"

#include "Foundation/Clock.hpp"
#include "Foundation/DateTimeText.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quillabode {

namespace {

// Touching edges do not count as overlap: an event from 09:00 to 10:00 is outside a range that
// starts at 10:00.
bool overlapsStrictly(const InternEvent& event, const DateInterval& in) {
    return event.start < in.end && event.end > in.start;
}

bool hasCalendar(const std::vector<InternCalendar>& calendars, const std::string& id) {
    return std::any_of(calendars.begin(), calendars.end(),
                       [&](const InternCalendar& calendar) { return UnicodeText::canonicallyEqual(calendar.id, id); });
}

// Builds a wall-clock time from minutes since midnight instead of adding seconds to midnight, so
// 540 means 09:00 on a day when the clocks change too. Minutes from 1440 up carry into the day
// number: 1500 becomes 01:00 on day + 1.
Date wallTime(const TimeZone& zone, const LocalDateTime& day, std::int64_t minute) {
    return zone.firstValidDate(day.year, day.month, day.day + static_cast<unsigned>(minute / 1440),
                               static_cast<unsigned>((minute % 1440) / 60), static_cast<unsigned>(minute % 60));
}

} // namespace

CalendarService::Now CalendarService::systemNow() {
    return [] { return SystemClock().now(); };
}

// Both programs must be in the same folder to count as installed. The error_code form of exists
// makes a folder that cannot be examined count as lacking them instead of throwing.
bool calendarServiceProgramsInstalled() {
    std::error_code ignored;
    for (const char* folder : {"/usr/libexec", "/usr/lib/evolution-data-server", "/usr/lib/evolution", "/usr/lib"})
        if (std::filesystem::exists(std::filesystem::path(folder) / "evolution-source-registry", ignored) &&
            std::filesystem::exists(std::filesystem::path(folder) / "evolution-calendar-factory", ignored))
            return true;
    return false;
}

std::string adviceFor(InternCalendarOutage outage) {
    switch (outage) {
    case InternCalendarOutage::noSessionBus:
        return "The desktop's calendar service needs a session bus, and this session has none. Start Quillabode "
               "from your desktop session, then Check again.";
    case InternCalendarOutage::notInstalled:
        return "The desktop's calendar service, Evolution Data Server, is not installed. Install the package "
               "evolution-data-server, then Check again.";
    case InternCalendarOutage::notRunning: break;
    }
    // Started by hand, the calendar factory ends some seconds after its last client unless told to keep running;
    // the registry keeps running by itself.
    return "The desktop's calendar service, Evolution Data Server, is not running. It starts with your desktop "
           "session; if it does not, run /usr/libexec/evolution-source-registry and "
           "/usr/libexec/evolution-calendar-factory --keep-running, then Check again.";
}

std::string CalendarService::defaultLocale() { return DateTimeText::userLocale(); }

CalendarService::CalendarService(std::shared_ptr<InternCalendarStore> store, TimeZone timeZone, Now now,
                                 std::string locale)
    : store_(std::move(store)), now_(std::move(now)), timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

void CalendarService::setCalendarLabels(std::map<std::string, std::string> labels) {
    calendarLabels_ = std::move(labels);
    // Pending proposals were made with a label from the old map, so they would show the user
    // outdated names.
    pending_.clear();
}

void CalendarService::requestAccess(std::function<void(bool, std::exception_ptr)> done) {
    if (store_->access() == InternCalendarAccess::notRequested) {
        store_->requestAccess(std::move(done));
        return;
    }
    // Here the answer comes before this method returns, and anything short of full access is
    // reported as false without an exception.
    done(store_->access() == InternCalendarAccess::fullAccess, nullptr);
}

void CalendarService::requireAccess() const {
    if (store_->access() != InternCalendarAccess::fullAccess) throw InternError::calendarAccess();
}

// Refuses empty and reversed ranges as well as overlong ones. The limit of 31,622,400 seconds is
// 366 days of 86,400 seconds, and a range of exactly that length passes.
void CalendarService::validateRange(const DateInterval& in) {
    const bool valid = in.start.isFinite() && in.end.isFinite() && in.duration() > 0 && in.duration() <= maximumRange;
    if (!valid) throw InternError::invalid("Date range (maximum 366 days)");
}

std::vector<InternCalendar> CalendarService::calendars() {
    requireAccess();
    return store_->calendars();
}

std::vector<InternEvent> CalendarService::events(const DateInterval& in,
                                                 const std::optional<std::vector<std::string>>& calendarIDs) {
    requireAccess();
    validateRange(in);
    std::vector<InternEvent> found = store_->events(in, calendarIDs);
    // Narrows the store's answer to events that really overlap the range, whatever the store
    // counts as inside it.
    std::erase_if(found, [&](const InternEvent& event) { return !overlapsStrictly(event, in); });
    std::stable_sort(found.begin(), found.end(), [](const InternEvent& a, const InternEvent& b) {
        if (a.start != b.start) return a.start < b.start;
        // The id settles equal starts, so the order does not depend on how the store listed the
        // events.
        return UnicodeText::canonicalCompare(a.id, b.id) < 0;
    });
    return found;
}

std::vector<InternEvent> CalendarService::today() {
    const Date now = now_();
    const Date start = timeZone_.startOfDay(now);
    const LocalDateTime day = timeZone_.localDateTime(start);
    // The end is the next local midnight, not start plus 86,400 seconds, so a day of 23 or 25
    // hours is covered exactly. On the last day of a month day + 1 is past its end, and date() has
    // to carry it into the next month.
    const Date next = timeZone_.date(day.year, day.month, day.day + 1);
    return events(DateInterval{start, next});
}

// Walks the range day by day, clips each working day to the range and to the present, and collects
// the gaps between busy events that are long enough. A slot is the whole gap, not a piece of the
// requested length: for 30 minutes, hours from 09:00 to 18:00 and one event from 10:00 to 11:00,
// the slots are 09:00 to 10:00 and 11:00 to 18:00.
std::vector<DateInterval> CalendarService::freeSlots(const DateInterval& in, std::int64_t minutes,
                                                     const std::optional<InternWorkingHours>& hours,
                                                     const std::optional<std::vector<std::string>>& calendarIDs) {
    if (minutes < 1 || minutes > 1440) throw InternError::invalid("Slot length");
    // Without given hours, work runs from 09:00 (540) to 18:00 (1080). The weekday numbers must
    // use the same numbering as LocalDateTime::weekday, which they are compared with below.
    const InternWorkingHours working = hours ? *hours : InternWorkingHours(540, 1080, {2, 3, 4, 5, 6});
    const std::vector<InternEvent> found = events(in, calendarIDs);

    // Events come sorted by start, so the busy list is too.
    std::vector<DateInterval> busy;
    for (const auto& event : found)
        if (event.blocksTime) busy.push_back(DateInterval{event.start, event.end});

    const Date now = now_();
    const double slotSeconds = static_cast<double>(minutes) * 60;
    std::vector<DateInterval> slots;
    // Busy intervals that ended before a day began never matter again; `first` skips a leading run of them.
    std::size_t first = 0;
    Date day = timeZone_.startOfDay(in.start);
    while (day < in.end) {
        const LocalDateTime local = timeZone_.localDateTime(day);
        const Date next = timeZone_.date(local.year, local.month, local.day + 1);
        while (first < busy.size() && busy[first].end <= day)
            ++first;
        if (working.weekdays().count(local.weekday) != 0) {
            // The latest of the three wins, so no slot begins in the past: with a range from
            // 08:00, work from 09:00 and the time now 10:20, the day starts at 10:20. On days
            // already over, this lands at or after dayEnd and the day gives nothing.
            const Date dayStart = std::max({in.start, wallTime(timeZone_, local, working.startMinute()), now});
            // An end minute of 1440 means the end of the day, which is the midnight the loop steps
            // to next.
            const Date workEnd = working.endMinute() == 1440 ? next : wallTime(timeZone_, local, working.endMinute());
            const Date dayEnd = std::min(in.end, workEnd);
            if (dayStart < dayEnd) {
                Date cursor = dayStart;
                for (std::size_t index = first; index < busy.size(); ++index) {
                    const DateInterval& interval = busy[index];
                    // The list is sorted by start, so no later interval can reach into this day's
                    // hours either.
                    if (interval.start >= dayEnd) break;
                    // Still needed after the skip above: `first` stops at the earliest-starting
                    // event that is not yet over, and shorter events behind it may have ended long
                    // ago. Events that end before work begins are passed over here too.
                    if (interval.end <= dayStart) continue;
                    // The difference is negative when the event began before the cursor, so
                    // overlapping events yield no slot.
                    if (interval.start - cursor >= slotSeconds)
                        slots.push_back(DateInterval{cursor, std::min(dayEnd, interval.start)});
                    // Taking the maximum keeps the cursor from moving back: after an event from
                    // 10:00 to 12:00, one from 10:30 to 11:00 leaves it at 12:00.
                    cursor = std::max(cursor, interval.end);
                }
                // The gap after the last event. If that event runs past dayEnd the difference is
                // negative and nothing is added.
                if (dayEnd - cursor >= slotSeconds) slots.push_back(DateInterval{cursor, dayEnd});
            }
        }
        // Without this the loop would never end if the time zone returned a next day that is not
        // later.
        if (!(next > day)) break;
        day = next;
    }
    return slots;
}

// Collects the rooms of events that started in the last 90 days, one entry for each id, ordered by
// name.
std::vector<InternRoom> CalendarService::roomsUsed() {
    const Date now = now_();
    const Date windowStart = timeZone_.addingDays(now, -90);
    const std::vector<InternEvent> found = events(DateInterval{windowStart, now});
    std::vector<InternRoom> rooms;
    for (const auto& event : found) {
        // The read also returns events that began before the window and reach into it; those are
        // left out.
        if (event.start < windowStart || event.start >= now) continue;
        rooms.insert(rooms.end(), event.rooms.begin(), event.rooms.end());
    }
    // Sorting before duplicates are removed decides which entry survives: if one id appears under
    // two names, the name that sorts first is kept.
    std::stable_sort(rooms.begin(), rooms.end(), [](const InternRoom& a, const InternRoom& b) {
        const int byName = UnicodeText::canonicalCompare(a.name, b.name);
        if (byName != 0) return byName < 0;
        return UnicodeText::canonicalCompare(a.id, b.id) < 0;
    });
    std::vector<InternRoom> unique;
    for (auto& room : rooms) {
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const InternRoom& kept) {
            return UnicodeText::canonicallyEqual(kept.id, room.id);
        });
        if (!seen) unique.push_back(std::move(room));
    }
    return unique;
}

// Links a room to the calendar that shows its bookings. The room must be among those recently used
// and the calendar must be one the store lists now; binding the same room again replaces the
// earlier calendar.
void CalendarService::bindRoom(const InternRoom& room, const std::string& calendarID) {
    const auto rooms = roomsUsed();
    const bool seen = std::any_of(rooms.begin(), rooms.end(), [&](const InternRoom& used) {
        return UnicodeText::canonicallyEqual(used.id, room.id);
    });
    if (!seen) throw InternError::invalid("Room or calendar");
    if (!hasCalendar(calendars(), calendarID)) throw InternError::invalid("Room or calendar");
    // The normalised key lets roomAvailability find the room when its id arrives with accents
    // composed differently.
    roomCalendars_[UnicodeText::nfc(room.id)] = calendarID;
}

InternRoomAvailability CalendarService::roomAvailability(const InternRoom& room, const DateInterval& in) {
    requireAccess();
    validateRange(in);
    const auto bound = roomCalendars_.find(UnicodeText::nfc(room.id));
    if (bound == roomCalendars_.end()) return {InternRoomAvailability::CannotSee{cannotSeeRoomMessage}};
    // The calendar may have disappeared since the room was bound, so its presence is checked on
    // each call.
    if (!hasCalendar(calendars(), bound->second)) return {InternRoomAvailability::CannotSee{cannotSeeRoomMessage}};
    std::vector<DateInterval> busy;
    for (const auto& event : store_->events(in, std::vector<std::string>{bound->second})) {
        if (!event.blocksTime || !overlapsStrictly(event, in)) continue;
        // Clipped to the asked range: an event from 08:00 to 10:00 in a range from 09:00 to 12:00
        // is reported as 09:00 to 10:00. Overlapping events stay separate entries.
        busy.push_back(DateInterval{std::max(event.start, in.start), std::min(event.end, in.end)});
    }
    std::stable_sort(busy.begin(), busy.end(),
                     [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    return {InternRoomAvailability::Visible{bound->second, std::move(busy)}};
}

void CalendarService::validateDates(Date start, Date end) const {
    const Date now = now_();
    // A start equal to now and a length of exactly 24 hours both pass. Because confirm runs this
    // again with a later clock, a proposal whose start has passed in the meantime is refused.
    const bool valid = start.isFinite() && end.isFinite() && !(start < now) && end > start && end - start <= 86400;
    if (!valid) throw InternError::invalid("Future start and end (maximum 24 hours)");
}

// Run by both propose and confirm. It checks access, then the rules for the kind of change, then
// that the calendar is writable, then that the event is unchanged, and throws at the first
// failure.
void CalendarService::validate(const CalendarMutation& mutation) {
    requireAccess();
    if (const auto* focus = std::get_if<CalendarMutation::Focus>(&mutation.change)) {
        // The limit counts graphemes, so an accented letter is one however it is encoded. Spaces
        // around the title are ignored for the empty test but count towards the 200.
        if (UnicodeText::trimmed(focus->title).empty() || UnicodeText::graphemeCount(focus->title) > 200)
            throw InternError::invalid("Focus title");
        validateDates(focus->start, focus->end);
    } else if (const auto* move = std::get_if<CalendarMutation::Move>(&mutation.change)) {
        if (!move->event.owned) throw InternError::unsupported("Only the organiser can move this meeting.");
        validateDates(move->start, move->end);
    } else if (const auto* decline = std::get_if<CalendarMutation::Decline>(&mutation.change)) {
        if (decline->event.owned || !decline->event.hasOtherPeople)
            throw InternError::invalid("This event is not an invitation");
    } else if (!mutation.event()->owned) {
        // This branch takes each kind not named above and dereferences event(), so such a kind
        // must carry an event.
        throw InternError::unsupported("Decline an invitation instead of deleting someone else's meeting.");
    }

    const auto all = store_->calendars();
    const bool writable = std::any_of(all.begin(), all.end(), [&](const InternCalendar& calendar) {
        return calendar.writable && UnicodeText::canonicallyEqual(calendar.id, mutation.calendarID());
    });
    if (!writable) throw InternError::invalid("Calendar is missing or read-only");

    // The event in the change is a copy from an earlier read. If the store no longer has it, or
    // its copy compares unequal, the user would be deciding on outdated details.
    if (const InternEvent* event = mutation.event()) {
        const auto fresh = store_->event(event->id);
        if (!fresh || !(*fresh == *event)) throw InternError::staleChange();
    }
}

// Joins the user's own label, the calendar's title and its account's title, leaving out empty
// parts: label "Team" and title "Planning" with no account title give "Team · Planning". A
// calendar that matches nothing gives an empty string, not nullopt.
std::optional<std::string> CalendarService::labelFor(const std::string& calendarID,
                                                     const std::vector<InternCalendar>& calendars) {
    std::vector<std::string> parts;
    // Scans instead of using find(), because a stored id may be canonically equal without having
    // the same bytes.
    for (const auto& [id, label] : calendarLabels_)
        if (UnicodeText::canonicallyEqual(id, calendarID)) {
            parts.push_back(label);
            break;
        }
    for (const auto& calendar : calendars)
        if (UnicodeText::canonicallyEqual(calendar.id, calendarID)) {
            parts.push_back(calendar.title);
            parts.push_back(calendar.sourceTitle);
            break;
        }
    std::string text;
    for (const auto& part : parts) {
        // Calendar and account names can come from other people (a shared or subscribed calendar).
        const std::string shown = UnicodeText::singleLinePlain(part, PendingChange::summaryLabelLimit);
        if (shown.empty()) continue;
        if (!text.empty()) text += " \u00b7 ";
        text += shown;
    }
    return text;
}

PendingChange CalendarService::propose(const CalendarMutation& mutation) {
    validate(mutation);
    const auto all = store_->calendars();
    PendingChange change =
        PendingChange::make(mutation, now_(), timeZone_, locale_, labelFor(mutation.calendarID(), all));
    // Expired proposals are cleared only when a new one is made, so pendingChanges() can still
    // list some. A proposal expiring exactly now goes too, which matches the test in confirm.
    std::erase_if(pending_, [&](const auto& entry) { return !(entry.second.expiresAt > now_()); });
    pending_.emplace(change.id, change);
    return change;
}

PendingChange CalendarService::proposeFocus(const std::string& calendarID, const std::string& title, Date start,
                                            Date end) {
    return propose(CalendarMutation::focus(calendarID, title, start, end));
}

void CalendarService::cancel(const UUID& id) { pending_.erase(id); }

void CalendarService::cancelAll() { pending_.clear(); }

void CalendarService::confirm(const UUID& id) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) throw InternError::confirmationRequired();
    // Taken out before any check, so a proposal can be used once: if expiry, validation or the
    // store's apply fails, the user needs a new proposal, and a second confirm with this id throws
    // confirmationRequired.
    const PendingChange change = std::move(found->second);
    pending_.erase(found);
    if (!(now_() < change.expiresAt)) throw InternError::staleChange();
    // The calendar, the event or the access may have changed while the proposal waited.
    validate(change.mutation);
    store_->apply(change.mutation);
}

} // namespace quillabode
