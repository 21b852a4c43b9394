/*
 * Keeps calendars and events in public vectors that a test fills, and serves reads and changes
 * from them synchronously. Reads and apply() first pass the same access check, which throws unless
 * access is full; access() and outage() skip it. A change that goes through alters the event list,
 * when it concerns an event, and is then logged, so later reads see its effect.
 */
#pragma once

#include "Intern/InternCalendarStore.hpp"
#include "Intern/InternError.hpp"

#include <algorithm>
#include <vector>

namespace quillabode {

/// An in-memory calendar store that behaves as the real one promises: reads need full access, unknown
/// calendar ids are refused, and changes apply only to events still exactly as they were read.
class FakeCalendarStore final : public InternCalendarStore {
public:
    InternCalendarAccess currentAccess = InternCalendarAccess::fullAccess;
    InternCalendarAccess accessAfterRequest = InternCalendarAccess::fullAccess;
    std::vector<InternCalendar> calendarList;
    std::vector<InternEvent> eventList;
    std::vector<CalendarMutation> applied;
    int accessRequests = 0;
    int eventReads = 0;

    std::optional<InternCalendarOutage> currentOutage;

    InternCalendarAccess access() const override { return currentAccess; }
    std::optional<InternCalendarOutage> outage() const override { return currentOutage; }

    // Answers before returning, with the access already switched, so a granted caller can read
    // events from within the callback. A refusal arrives as false with no exception.
    void requestAccess(std::function<void(bool, std::exception_ptr)> done) override {
        ++accessRequests;
        currentAccess = accessAfterRequest;
        done(currentAccess == InternCalendarAccess::fullAccess, nullptr);
    }

    std::vector<InternCalendar> calendars() override {
        requireAccess();
        return calendarList;
    }

    std::vector<InternEvent> events(const DateInterval& in,
                                    const std::optional<std::vector<std::string>>& calendarIDs) override {
        requireAccess();
        ++eventReads;
        // No list means all calendars; an empty list passes the check but matches no event. One
        // unknown id refuses the whole read, which eventReads has already counted.
        if (calendarIDs) {
            for (const auto& id : *calendarIDs)
                if (!findCalendar(id)) throw InternError::invalid("Missing calendar");
        }
        std::vector<InternEvent> found;
        for (const auto& event : eventList) {
            if (calendarIDs &&
                std::find(calendarIDs->begin(), calendarIDs->end(), event.calendarID) == calendarIDs->end())
                continue;
            // Like a platform store: whatever touches the interval, edges included.
            if (event.start <= in.end && event.end >= in.start) found.push_back(event);
        }
        return found;
    }

    std::optional<InternEvent> event(const std::string& id) override {
        requireAccess();
        for (const auto& event : eventList)
            if (event.id == id) return event;
        return std::nullopt;
    }

    void apply(const CalendarMutation& mutation) override {
        requireAccess();
        if (std::holds_alternative<CalendarMutation::Decline>(mutation.change))
            throw InternError::unsupported(declineUnsupportedMessage);
        if (const InternEvent* event = mutation.event()) {
            // Looks for an equal event, not just the same id. After a move from 9:00 to 10:00, a
            // second change still carrying the 9:00 event finds no match and is stale.
            auto found = std::find(eventList.begin(), eventList.end(), *event);
            if (found == eventList.end()) throw InternError::staleChange();
            if (const auto* move = std::get_if<CalendarMutation::Move>(&mutation.change)) {
                found->start = move->start;
                found->end = move->end;
            } else {
                // Any other change that carries an event ends up here and removes it.
                eventList.erase(found);
            }
        }
        // Reached only when nothing threw, so refused changes are not logged.
        applied.push_back(mutation);
    }

private:
    void requireAccess() const {
        if (currentAccess != InternCalendarAccess::fullAccess) throw InternError::calendarAccess();
    }
    const InternCalendar* findCalendar(const std::string& id) const {
        for (const auto& calendar : calendarList)
            if (calendar.id == id) return &calendar;
        return nullptr;
    }
};

} // namespace quillabode
