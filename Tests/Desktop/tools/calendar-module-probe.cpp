// Reads a seeded calendar through the calendar module at the given path, as the application does at the
// assistant's first look at the calendars: on a session bus of its own where Evolution Data Server's services
// start by activation. The program itself links none of the calendar libraries, so only the module can reach
// them. Prints "calendar module: ok" and exits 0, or says what went wrong and exits 1.
// Usage: calendar-module-probe MODULE
#include "Foundation/SettingsStore.hpp"
#include "Foundation/TimeZone.hpp"
#include "Intern/InternError.hpp"
#include "Intern/ModuleCalendarStore.hpp"
#include "PrivateEvolutionSession.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace quillabode;

namespace {

// Monday 3 June 2030, 14:00 to 14:30 UTC.
constexpr const char* seededCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode tests//EN\r\n"
                                       "BEGIN:VEVENT\r\nUID:probe-standup\r\nDTSTAMP:20300101T000000Z\r\n"
                                       "DTSTART:20300603T140000Z\r\nDTEND:20300603T143000Z\r\nSUMMARY:Standup\r\n"
                                       "END:VEVENT\r\nEND:VCALENDAR\r\n";
constexpr std::int64_t mondayStart = 1906675200;

int fail(const std::string& why) {
    std::cerr << "calendar module: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: calendar-module-probe MODULE");
    const std::filesystem::path module = argv[1];
    if (!std::filesystem::is_regular_file(module)) return fail(module.string() + " is not a file");
    if (const auto missing = PrivateEvolutionSession::missingReason(); !missing.empty()) return fail(missing);
    PrivateEvolutionSession session(seededCalendar, "me@example.com");
    if (!session.ready()) return fail("a private session bus could not be started");

    MemorySettingsStore settings;
    settings.set(InternCalendarConsent::key, true);
    const auto calendars = std::make_shared<CalendarModule>(module);
    const auto store =
        calendars->makeStore(std::make_shared<InternCalendarConsent>(settings, nullptr), TimeZone::utc());

    // The services start by activation at the first call, which a busy machine can make slower than one call
    // waits: ask again until the seeded calendar is there.
    std::string last = "never asked";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        try {
            const auto access = store->access();
            if (access != InternCalendarAccess::fullAccess) {
                last = "access " + toString(access);
            } else {
                const auto list = store->calendars();
                found = std::any_of(list.begin(), list.end(), [](const InternCalendar& calendar) {
                    return calendar.id == "system-calendar" && calendar.writable;
                });
                last = "no writable system calendar among " + std::to_string(list.size());
            }
        } catch (const InternError& error) {
            last = error.what();
        }
        // The first look loads the module or fails to for good.
        if (!calendars->loaded()) break;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!calendars->loaded()) return fail("the module was not loaded from " + module.string());
    if (!found) return fail("the calendars were not reached: " + last);

    const auto events =
        store->events(DateInterval{Date::fromUnix(mondayStart), Date::fromUnix(mondayStart + 86400)}, std::nullopt);
    const bool standup = std::any_of(events.begin(), events.end(), [](const InternEvent& event) {
        return event.title == "Standup" && event.start == Date::fromUnix(mondayStart + 14 * 3600);
    });
    if (!standup) return fail("the seeded event was not read (" + std::to_string(events.size()) + " events)");
    std::cout << "calendar module: ok\n";
    return 0;
}
