// The calendar service's free-time search over a busy month: 2,000 events, some of them free or
// overlapping, read through an in-memory store. Target: at most 5 ms per search.
#include "FakeCalendarStore.hpp"
#include "Intern/CalendarService.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillabode;

namespace {

// Everything is derived from the index, so each run gets the same events. Neighbouring indexes
// fall on different days, which leaves the list out of start order, and 2,000 events put 66 or 67
// on each day, enough to overlap.
std::shared_ptr<FakeCalendarStore> busyMonth(const TimeZone& zone, Date monthStart, int count) {
    auto store = std::make_shared<FakeCalendarStore>();
    store->calendarList = {InternCalendar{"work", "Work", true, "Home", InternAccountKind::local}};
    for (int i = 0; i < count; ++i) {
        InternEvent event;
        event.id = "event-" + std::to_string(i) + "|0.0";
        event.calendarID = "work";
        event.title = "Meeting " + std::to_string(i);
        // Spread over 30 days, 07:00 to 20:00, 15 to 90 minutes long.
        const Date day = zone.addingDays(monthStart, i % 30);
        // Index 1 gives 7919 % 780 = 119 minutes after 07:00, so 08:59, and the next line makes it
        // 15 + 15 = 30 minutes long.
        event.start = day + 7 * 3600 + (i * 7919 % (13 * 60)) * 60;
        event.end = event.start + (15 + (i * 31 % 6) * 15) * 60;
        // Every ninth event, beginning with index 0, does not block time: 223 of 2,000.
        event.blocksTime = i % 9 != 0;
        event.revision = "0.0|";
        store->eventList.push_back(event);
    }
    return store;
}

void FreeSlotsOverAMonth(benchmark::State& state) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const Date monthStart = zone.date(2024, 3, 1);
    auto store = busyMonth(zone, monthStart, static_cast<int>(state.range(0)));
    // The service's clock stands still at the start of the month, so the search does not depend on
    // the real date.
    CalendarService service(
        store, zone, [&] { return monthStart; }, "en_US");
    const DateInterval month{monthStart, zone.date(2024, 4, 1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(service.freeSlots(month, 30));
}
BENCHMARK(FreeSlotsOverAMonth)->Arg(2000)->Unit(benchmark::kMillisecond);

// Reads the same month of 2,000 events, stored out of start order, through events() instead of the
// free-time search.
void EventsOfAMonthSorted(benchmark::State& state) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const Date monthStart = zone.date(2024, 3, 1);
    auto store = busyMonth(zone, monthStart, 2000);
    CalendarService service(
        store, zone, [&] { return monthStart; }, "en_US");
    const DateInterval month{monthStart, zone.date(2024, 4, 1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(service.events(month));
}
BENCHMARK(EventsOfAMonthSorted)->Unit(benchmark::kMillisecond);

} // namespace
