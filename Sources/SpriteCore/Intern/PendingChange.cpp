/*
 * Builds the proposal for a calendar change: an id, an expiry time and a summary worded by the
 * kind of mutation. It only describes the change; nothing here applies it or tests whether it has
 * expired.
 */
#include "Intern/PendingChange.hpp"

#include "Foundation/DateTimeText.hpp"
#include "Foundation/UnicodeText.hpp"

namespace quillabode {

PendingChange PendingChange::make(CalendarMutation mutation, Date now, const TimeZone& zone, const std::string& locale,
                                  const std::optional<std::string>& calendarLabel) {
    PendingChange change;
    change.id = UUID::random();
    change.expiresAt = now + lifetime;
    const InternEvent* event = mutation.event();
    // A mutation without an event counts as affecting nobody else.
    change.affectsOtherPeople = event != nullptr && event->hasOtherPeople;

    const auto shown = [](const std::string& title) { return UnicodeText::singleLinePlain(title, summaryTitleLimit); };
    const auto when = [&](Date start, Date end) {
        return DateTimeText::mediumDateShortTime(start, zone, locale) + " \u2013 " +
               DateTimeText::mediumDateShortTime(end, zone, locale);
    };
    std::string summary;
    if (const auto* focus = std::get_if<CalendarMutation::Focus>(&mutation.change)) {
        summary = "Add " + shown(focus->title) + ": " + when(focus->start, focus->end);
    } else if (const auto* move = std::get_if<CalendarMutation::Move>(&mutation.change)) {
        summary = "Move " + shown(move->event.title) + ": " + when(move->start, move->end) + " (this occurrence)";
    } else if (std::holds_alternative<CalendarMutation::Decline>(mutation.change)) {
        summary = "Decline " + shown(event->title) + " (this occurrence). Open your calendar app to respond.";
    } else {
        summary = "Delete " + shown(event->title) + " (this occurrence)";
    }
    if (calendarLabel) summary += " \u00b7 " + *calendarLabel;
    change.summary = std::move(summary);
    // Moved last, because focus and move point into mutation while the summary is built.
    change.mutation = std::move(mutation);
    return change;
}

} // namespace quillabode
