#pragma once

#include "Foundation/TimeZone.hpp"
#include "Foundation/UUID.hpp"
#include "Intern/InternCalendarStore.hpp"
#include "Intern/PendingChange.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// The calendar assistant's only road to the user's calendars: reads behind an access gate, free time
/// inside working hours, rooms seen on recent events, and changes only as proposals that the user
/// confirms within 300 seconds and that are checked again at confirmation. Used from one thread.
class CalendarService {
public:
    using Now = std::function<Date()>;

    static constexpr double maximumRange = 31'622'400;
    static constexpr const char* cannotSeeRoomMessage =
        "We can't see this room's availability. Subscribe to its calendar in your calendar app, then select it here.";

    /// `locale` is the one the proposal summaries' dates are written in (the user's by default).
    CalendarService(std::shared_ptr<InternCalendarStore> store, TimeZone timeZone, Now now = systemNow(),
                    std::string locale = defaultLocale());

    const TimeZone& timeZone() const { return timeZone_; }
    Date currentDate() const { return now_(); }

    const std::map<std::string, std::string>& calendarLabels() const { return calendarLabels_; }
    /// Replaces the labels and drops every pending proposal, even when the map is unchanged.
    void setCalendarLabels(std::map<std::string, std::string> labels);

    InternCalendarAccess access() const { return store_->access(); }
    std::optional<InternCalendarOutage> outage() const { return store_->outage(); }
    /// Asks the store only when access was never requested; otherwise answers whether access is full.
    void requestAccess(std::function<void(bool granted, std::exception_ptr failure)> done);

    std::vector<InternCalendar> calendars();
    std::vector<InternEvent> events(const DateInterval& in,
                                    const std::optional<std::vector<std::string>>& calendarIDs = std::nullopt);
    std::vector<InternEvent> today();
    std::vector<DateInterval> freeSlots(const DateInterval& in, std::int64_t minutes,
                                        const std::optional<InternWorkingHours>& hours = std::nullopt,
                                        const std::optional<std::vector<std::string>>& calendarIDs = std::nullopt);
    std::vector<InternRoom> roomsUsed();
    void bindRoom(const InternRoom& room, const std::string& calendarID);
    InternRoomAvailability roomAvailability(const InternRoom& room, const DateInterval& in);

    PendingChange propose(const CalendarMutation& mutation);
    PendingChange proposeFocus(const std::string& calendarID, const std::string& title, Date start, Date end);
    void cancel(const UUID& id);
    void cancelAll();
    void confirm(const UUID& id);
    /// The proposals waiting for the user's yes, by id.
    const std::map<UUID, PendingChange>& pendingChanges() const { return pending_; }

    static Now systemNow();
    static std::string defaultLocale();

private:
    void requireAccess() const;
    static void validateRange(const DateInterval& in);
    void validate(const CalendarMutation& mutation);
    void validateDates(Date start, Date end) const;
    std::optional<std::string> labelFor(const std::string& calendarID, const std::vector<InternCalendar>& calendars);

    std::shared_ptr<InternCalendarStore> store_;
    Now now_;
    TimeZone timeZone_;
    std::string locale_;
    std::map<std::string, std::string> calendarLabels_;
    std::map<UUID, PendingChange> pending_;
    std::map<std::string, std::string> roomCalendars_;
};

} // namespace quillabode
