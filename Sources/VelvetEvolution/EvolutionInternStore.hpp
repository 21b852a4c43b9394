#pragma once

#include "Foundation/TimeZone.hpp"
#include "Intern/InternCalendarConsent.hpp"
#include "Intern/InternCalendarStore.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillabode {

/// The user's calendars through Evolution Data Server, the store of the desktop's calendar and online
/// accounts. Every call into it runs on the store's own thread, never the caller's; the calling thread
/// waits for the answer, so a caller on the main thread goes through CalendarServiceQueue. The answer
/// to requestAccess comes on the store's thread. Access is "not requested" until the user agrees in the assistant's
/// setup, and "restricted" when the calendars cannot be reached on the session bus: without a bus, without the
/// service installed, with the service failing to start, or with its registry answering but no calendar factory
/// running or able to start.
class EvolutionInternStore final : public InternCalendarStore {
public:
    /// `floatingZone` places all-day and floating times (the assistant's zone). `serviceInstalled` tells whether
    /// the calendar service's programs are on this computer (`calendarServiceProgramsInstalled` when none is given).
    EvolutionInternStore(std::shared_ptr<InternCalendarConsent> consent, TimeZone floatingZone,
                         std::function<bool()> serviceInstalled = {});
    ~EvolutionInternStore() override;
    EvolutionInternStore(const EvolutionInternStore&) = delete;
    EvolutionInternStore& operator=(const EvolutionInternStore&) = delete;

    InternCalendarAccess access() const override;
    /// Why the last access() found the calendars out of reach.
    std::optional<InternCalendarOutage> outage() const override;
    void requestAccess(std::function<void(bool granted, std::exception_ptr failure)> done) override;
    std::vector<InternCalendar> calendars() override;
    std::vector<InternEvent> events(const DateInterval& in,
                                    const std::optional<std::vector<std::string>>& calendarIDs) override;
    std::optional<InternEvent> event(const std::string& id) override;
    void apply(const CalendarMutation& mutation) override;

    class Worker;

private:
    void requireAccess() const;

    std::shared_ptr<InternCalendarConsent> consent_;
    std::unique_ptr<Worker> worker_;
    mutable std::mutex outageMutex_;
    mutable std::optional<InternCalendarOutage> outage_;
};

} // namespace quillabode
