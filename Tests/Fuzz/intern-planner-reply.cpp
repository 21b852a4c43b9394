// The calendar assistant's reply validator on any bytes from the language model: it either refuses with
// an InternError or returns a plan whose action names only facts of the turn; a refused reply proposes
// nothing, an accepted change proposes exactly one change.
#include "Intern/CalendarService.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternPlanner.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace quillabode;

/// Two writable calendars and one read-only, with two events; changes are only checked, never applied.
class MemoryStore final : public InternCalendarStore {
public:
    std::vector<InternCalendar> list = {InternCalendar{"work", "Work", true, "a@acme.com", InternAccountKind::calDAV},
                                        InternCalendar{"home", "Home", true, "a@icloud.com", InternAccountKind::calDAV},
                                        InternCalendar{"team", "Team", false, "Office", InternAccountKind::exchange}};
    // Filled once while the store is built and not changed afterwards, so a proposal's event can
    // be compared with the same two events for every input.
    std::vector<InternEvent> eventList;

    InternCalendarAccess access() const override { return InternCalendarAccess::fullAccess; }
    // Answers before it returns, so nothing is left waiting when the fuzz call ends.
    void requestAccess(std::function<void(bool, std::exception_ptr)> done) override { done(true, nullptr); }
    std::vector<InternCalendar> calendars() override { return list; }
    // Ignores both the interval and the calendar filter: any query gets both events, even one for
    // another day.
    std::vector<InternEvent> events(const DateInterval&, const std::optional<std::vector<std::string>>&) override {
        return eventList;
    }
    std::optional<InternEvent> event(const std::string& id) override {
        for (const auto& event : eventList)
            if (event.id == id) return event;
        return std::nullopt;
    }
    // Does nothing, so the events stay as they were made and one input cannot change what the next
    // one sees.
    void apply(const CalendarMutation&) override {}
};

// An event is either owned or has other people, never both or neither. Both events take the same
// half hour, 26 hours after the service's fixed clock.
InternEvent makeEvent(std::string id, std::string calendarID, bool owned) {
    InternEvent event;
    event.id = std::move(id);
    event.calendarID = std::move(calendarID);
    event.title = "Sync";
    event.start = *parseISO8601("2030-03-12T14:00:00Z");
    event.end = *parseISO8601("2030-03-12T14:30:00Z");
    event.owned = owned;
    event.hasOtherPeople = !owned;
    return event;
}

} // namespace

// Runs one reply through a planner, service and store that are built on the first call and kept
// for later ones. The reply's length picks the context, pending changes are cleared, and the plan
// is then checked against that context and the service's pending list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 40 * 1024) return 0;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    static const auto store = [] {
        auto made = std::make_shared<MemoryStore>();
        made->eventList = {makeEvent("sync-1", "work", true), makeEvent("invite-1", "home", false)};
        return made;
    }();
    // The clock is a constant, so the same bytes are judged the same way on whatever day they run.
    static const auto service = std::make_shared<CalendarService>(
        store, TimeZone::utc(), [] { return *parseISO8601("2030-03-11T12:00:00Z"); }, "en_US");
    static InternPlanner planner(service);
    static const std::vector<InternPlannerContext> contexts = [] {
        InternCalendarLabels labels;
        labels.confirm("work", "Work");
        labels.confirm("home", "Personal");
        labels.defaultCalendarID = "work";
        std::vector<InternPlannerContext> list;
        // The only context without a mail permission, and so the only one in which a proposal
        // passes the checks below.
        list.emplace_back(store->eventList, std::vector<InternRoom>{{"atlas@rooms", "Atlas"}},
                          std::set<std::string>{"thread_1"}, InternMailPermission::none(), std::nullopt, std::nullopt,
                          "");
        list.emplace_back(store->eventList, std::vector<InternRoom>{{"atlas@rooms", "Atlas"}},
                          std::set<std::string>{"thread_1"}, InternMailPermission::readThread("thread_1"), labels,
                          std::string("work"), "");
        // With no rooms and no known threads, a room lookup or a mail read planned here aborts.
        list.emplace_back(store->eventList, std::vector<InternRoom>{}, std::set<std::string>{},
                          InternMailPermission::search("invoices"), labels, std::nullopt, "");
        return list;
    }();
    // With three contexts, a 100-byte reply gets index 1, the one that may read thread_1; one byte
    // more moves it to the search context.
    const InternPlannerContext& context = contexts[size % contexts.size()];

    // The service outlives the call, so a change proposed by the previous input would otherwise be
    // counted against this one.
    service->cancelAll();
    try {
        const InternPlan plan = planner.plan(reply, context);
        if (plan.action && plan.end) std::abort();
        const std::size_t pending = service->pendingChanges().size();
        if (plan.action) {
            const auto& value = plan.action->value;
            if (const auto* proposal = std::get_if<InternPlannedAction::Proposal>(&value)) {
                if (pending != 1 || context.mailPermission.kind != InternMailPermission::Kind::none) std::abort();
                // Compares the whole event, not just its id, so a known id with an altered title
                // or time still aborts. A mutation without an event skips this.
                if (const InternEvent* event = proposal->change.mutation.event()) {
                    bool known = false;
                    for (const auto& shown : context.events)
                        known = known || shown == *event;
                    if (!known) std::abort();
                }
            } else if (pending != 0) {
                std::abort();
            }
            if (const auto* room = std::get_if<InternPlannedAction::RoomAvailability>(&value)) {
                // No context has more than one room, so comparing with the first covers the whole
                // list.
                if (context.rooms.empty() || !(room->room == context.rooms.front())) std::abort();
            }
            if (const auto* read = std::get_if<InternPlannedAction::MailRead>(&value)) {
                if (!context.knownThreadIDs.contains(read->id)) std::abort();
            }
        } else if (pending != 0) {
            std::abort();
        }
    } catch (const InternError&) {
        // A change registered before the refusal must not stay behind, where it could still be
        // pending without a plan.
        if (!service->pendingChanges().empty()) std::abort();
    } catch (const InternReplyNotJson&) {
        if (!service->pendingChanges().empty()) std::abort();
    }
    // The raw scan alone must survive any bytes, unbalanced brackets and open strings included.
    try {
        // Called directly so that the scan sees every input, whatever the planner did with it. Any
        // exception other than InternError escapes and ends the run.
        InternPlanner::rejectDuplicateKeys(reply);
    } catch (const InternError&) {
    }
    return 0;
}
