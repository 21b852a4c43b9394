// The calendar assistant's planner: validating a brain reply at the 32,768-byte cap (a long "show" text,
// many keys in one object, nesting deep enough to be refused as not JSON) and building a request of 200 long-titled
// events that must be cut to the brain's 120,000-byte limit. Both run once per question; a turn waits seconds for the
// brain.
#include "Intern/InternPlanner.hpp"
#include "FakeCalendarStore.hpp"
#include "Intern/InternError.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillabode;

namespace {

struct Rig {
    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    std::shared_ptr<CalendarService> service;
    InternPlanner planner;
    Rig()
        : service(std::make_shared<CalendarService>(
              store, TimeZone::utc(), [] { return *parseISO8601("2030-01-01T00:00:00Z"); }, "en_US")),
          planner(service) {
        store->calendarList = {InternCalendar{"work", "Work", true, "a@acme.com", InternAccountKind::calDAV}};
    }
};

std::string longShow() {
    std::string show(3990, 'w');
    return R"({"say":"Here you are.","show":")" + show +
           R"(","actions":[{"op":"agenda","start":"2030-01-02T00:00:00Z","end":"2030-01-03T00:00:00Z"}]})";
}

std::string manyKeys() {
    std::string text = R"({"say":"","show":"","actions":[],"x":{)";
    for (int i = 0; text.size() < 32'700; ++i)
        text += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":1";
    return text + "}}";
}

std::string deepNesting() {
    std::string text = R"({"say":"","show":"","actions":[],"x":)";
    const std::size_t depth = (32'700 - text.size()) / 2;
    return text + std::string(depth, '[') + std::string(depth, ']') + "}";
}

void ValidateReply(benchmark::State& state, std::string reply) {
    Rig rig;
    const InternPlannerContext context;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(rig.planner.plan(reply, context));
        } catch (const InternError&) {
        } catch (const InternReplyNotJson&) {
        }
    }
}

void BuildCutRequest(benchmark::State& state) {
    Rig rig;
    InternPlannerContext context;
    for (int i = 0; i < 200; ++i) {
        InternEvent event;
        event.id = "event-" + std::to_string(i);
        event.calendarID = "work";
        event.title = std::string(600, 't');
        event.start = *parseISO8601("2030-01-02T10:00:00Z");
        event.end = *parseISO8601("2030-01-02T11:00:00Z");
        context.events.push_back(event);
    }
    context.previousDialogue = std::string(6000, 'd');
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.planner.prepare("what is on tomorrow?", context));
}

} // namespace

BENCHMARK_CAPTURE(ValidateReply, longShow, longShow())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ValidateReply, manyKeys, manyKeys())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ValidateReply, deepNesting, deepNesting())->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCutRequest)->Unit(benchmark::kMillisecond);
