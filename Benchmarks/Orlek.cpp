// The personal intern's rules on busy inputs: a turn's checks against a long meeting history, address
// extraction from a long or tangled line, and paging a long answer.
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Calendar.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/PixelFont.hpp"

#include <benchmark/benchmark.h>

using namespace quillabode::orlek;

namespace {

// A fixed Monday morning, so the dates written into the fixtures below stay ahead of it whatever
// day the benchmark runs.
const quillabode::Date now = internZone().date(2025, 1, 6, 10, 0);

// Family names are unique but given names repeat every 97 people, so in a history of 2,000 each
// given name is shared by 20 or 21 of them.
std::vector<Person> history(int count) {
    std::vector<Person> people;
    for (int i = 0; i < count; ++i)
        people.push_back(Person{"person" + std::to_string(i) + "@corp.example",
                                "Given" + std::to_string(i % 97) + " Family" + std::to_string(i), i % 13});
    return people;
}

// The guests are written in different ways: a family name, a full name, an address. "family1" is
// also how 1,111 of the 2,000 family names begin (1, 10 to 19, 100 to 199, 1000 to 1999), and
// "room 42" also begins Room 420 to 429.
void CheckTenActionsOfFiveGuests(benchmark::State& state) {
    const auto people = history(2000);
    std::vector<Room> rooms;
    for (int i = 0; i < 500; ++i)
        rooms.push_back(
            Room{"room" + std::to_string(i) + "@rooms.example", "HQ-East-4-Room " + std::to_string(i), 6, 1});
    // Same day as the actions, but it ends at 12:00, two hours before their 14:00 start.
    const std::vector<CalEvent> agenda{{"mine", "Sync", "2025-01-07", "11:00", "12:00", "me", "organizer", 3, {}}};
    std::vector<Action> actions;
    for (int i = 0; i < 10; ++i)
        actions.push_back(Action{
            "create", "", "Meeting " + std::to_string(i), std::string("2025-01-07"), std::string("14:00"),
            std::string("15:00"),
            std::vector<std::string>{"family1", "family20", "family300", "given5 family5", "person7@corp.example"},
            "room 42"});
    for (auto _ : state)
        benchmark::DoNotOptimize(checkActions(actions, agenda, now, people, {}, rooms));
}
BENCHMARK(CheckTenActionsOfFiveGuests)->Unit(benchmark::kMillisecond);

void AddressesInALongLine(benchmark::State& state) {
    std::string line;
    // Each piece is 69 characters with one spoken and one written address, so the loop stops after
    // 29 pieces, at 2,001 characters.
    while (line.size() < 2000)
        line += "please send it to john dot smith at example dot com and ann@corp.com ";
    for (auto _ : state)
        benchmark::DoNotOptimize(emails(line));
}
BENCHMARK(AddressesInALongLine)->Unit(benchmark::kMicrosecond);

void AddressesInATangledLine(benchmark::State& state) {
    // Grows into one unbroken word of 401 "dot"s closed by a digit, so a search meets a possible
    // separator every three characters.
    std::string line = "mail at x dot";
    for (int i = 0; i < 400; ++i)
        line += "dot";
    line += "1";
    for (auto _ : state)
        benchmark::DoNotOptimize(emails(line));
}
BENCHMARK(AddressesInATangledLine)->Unit(benchmark::kMicrosecond);

void PaginateTwentyKilobytes(benchmark::State& state) {
    std::string text;
    // The quotes, dash and ellipsis take several bytes each in UTF-8, so the 20,000 counts bytes,
    // not characters.
    while (text.size() < 20000)
        text += "## Plan\nThe \u201Cweekly\u201D **sync** moves to Friday \u2014 bring notes\u2026\n\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(paginate(text, 34, 6));
}
BENCHMARK(PaginateTwentyKilobytes)->Unit(benchmark::kMicrosecond);

void RoomWindowForAMeetingAWeekOut(benchmark::State& state) {
    // Six days after now. The booking refers to this event by its id and leaves its own date and
    // times empty.
    const CalEvent event{"mine", "Sync", "2025-01-12", "11:00", "12:00", "me", "organizer", 3, {}};
    const Action booking{"addroom", "mine", {}, {}, {}, {}, {}, std::string("room@x")};
    for (auto _ : state)
        benchmark::DoNotOptimize(roomWindow(booking, event, now));
}
BENCHMARK(RoomWindowForAMeetingAWeekOut)->Unit(benchmark::kMicrosecond);

} // namespace
