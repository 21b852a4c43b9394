// Reading a week of 500 events from Evolution Data Server (a private session bus and scratch home;
// the local calendar seeded with one busy week among 4,500 other events of the year, so the read also
// pays for the events it passes over). Target: at most 100 ms per read.
#include "EvolutionInternStore.hpp"
#include "Foundation/SettingsStore.hpp"
#include "PrivateEvolutionSession.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace quillabode;

namespace {

std::string busyWeek(int count, int elsewhere) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode benchmarks//EN\r\n";
    for (int i = 0; i < elsewhere; ++i) {
        // 2030 outside June, an hour each.
        const int month = 1 + i % 11 + (i % 11 >= 5 ? 1 : 0);
        const int day = 1 + i / 11 % 28;
        const int hour = 6 + i % 13;
        char start[32];
        char end[32];
        std::snprintf(start, sizeof start, "2030%02d%02dT%02d0000Z", month, day, hour);
        std::snprintf(end, sizeof end, "2030%02d%02dT%02d0000Z", month, day, hour + 1);
        ics += "BEGIN:VEVENT\r\nUID:elsewhere-" + std::to_string(i) +
               "\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\nSUMMARY:Elsewhere " +
               std::to_string(i) + "\r\nEND:VEVENT\r\n";
    }
    for (int i = 0; i < count; ++i) {
        // 2030-06-03 (a Monday) onwards, 07:00 to 20:00 UTC, half an hour each, a few attendees.
        const int day = 3 + i % 7;
        const int minute = 7 * 60 + (i * 37) % (13 * 60);
        char start[32];
        char end[32];
        std::snprintf(start, sizeof start, "203006%02dT%02d%02d00Z", day, minute / 60, minute % 60);
        std::snprintf(end, sizeof end, "203006%02dT%02d%02d00Z", day, (minute + 30) / 60, (minute + 30) % 60);
        ics += "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(i) + "\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:" + start +
               "\r\nDTEND:" + end + "\r\nSUMMARY:Meeting " + std::to_string(i) +
               "\r\nORGANIZER:mailto:me@example.com\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ana@example.com\r\n"
               "ATTENDEE;CUTYPE=ROOM;CN=Orion:mailto:orion@rooms.example.com\r\nEND:VEVENT\r\n";
    }
    return ics + "END:VCALENDAR\r\n";
}

void ReadAWeekOf500Events(benchmark::State& state) {
    if (const std::string missing = PrivateEvolutionSession::missingReason(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    static PrivateEvolutionSession session(busyWeek(500, 4500), "me@example.com");
    if (!session.ready()) {
        state.SkipWithError("no private session bus");
        return;
    }
    MemorySettingsStore settings;
    settings.set(InternCalendarConsent::key, true);
    EvolutionInternStore store(std::make_shared<InternCalendarConsent>(settings, nullptr), TimeZone::utc());
    const DateInterval week{Date::fromUnix(1906675200), Date::fromUnix(1906675200 + 7 * 86400)};
    if (store.events(week, std::nullopt).size() != 500) {
        state.SkipWithError("the seeded week did not read back whole");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(store.events(week, std::nullopt));
}
BENCHMARK(ReadAWeekOf500Events)->Unit(benchmark::kMillisecond);

} // namespace
