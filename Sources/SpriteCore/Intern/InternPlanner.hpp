#pragma once

#include "Foundation/Json.hpp"
#include "Intern/CalendarService.hpp"
#include "Intern/InternMailRecords.hpp"
#include "Intern/InternOnboarding.hpp"
#include "Intern/InternRecords.hpp"
#include "Intern/PendingChange.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillabode {

class InternBrainRunning;

OrderedJson toJson(const InternMailThread& thread);

/// The mail access the user granted for one turn.
struct InternMailPermission {
    enum class Kind { search, readThread, none, summaryOnly };
    Kind kind = Kind::none;
    /// The query of `search`, the thread of `readThread`.
    std::string payload;

    static InternMailPermission search(std::string query) { return {Kind::search, std::move(query)}; }
    static InternMailPermission readThread(std::string id) { return {Kind::readThread, std::move(id)}; }
    static InternMailPermission none() { return {Kind::none, {}}; }
    static InternMailPermission summaryOnly() { return {Kind::summaryOnly, {}}; }

    /// Same kind and canonically equal payloads (no trimming, no case folding).
    bool operator==(const InternMailPermission& other) const;
};

/// The facts of one turn: only what is here can be named by the brain's reply.
struct InternPlannerContext {
    static constexpr std::size_t dialogueLimit = 6000;

    std::vector<InternEvent> events;
    std::vector<InternRoom> rooms;
    std::set<std::string> knownThreadIDs;
    std::optional<InternCalendarLabels> calendarLabels;
    std::optional<std::string> requestedCalendar;
    /// The last 6000 characters of the earlier turns.
    std::string previousDialogue;
    InternMailPermission mailPermission;

    InternPlannerContext() = default;
    InternPlannerContext(std::vector<InternEvent> events, std::vector<InternRoom> rooms,
                         std::set<std::string> knownThreadIDs, InternMailPermission mailPermission,
                         std::optional<InternCalendarLabels> calendarLabels,
                         std::optional<std::string> requestedCalendar, std::string_view previousDialogue);
};

/// The one action a validated reply may carry.
struct InternPlannedAction {
    struct ShowAgenda {
        DateInterval interval;
        std::optional<std::vector<std::string>> calendarIDs;
        bool operator==(const ShowAgenda&) const = default;
    };
    struct FindSlots {
        DateInterval interval;
        std::int64_t minutes = 0;
        std::optional<std::vector<std::string>> calendarIDs;
        bool operator==(const FindSlots&) const = default;
    };
    struct RoomAvailability {
        InternRoom room;
        DateInterval interval;
        bool operator==(const RoomAvailability&) const = default;
    };
    struct Proposal {
        PendingChange change;
        bool operator==(const Proposal&) const = default;
    };
    struct MailSearch {
        std::string query;
        bool operator==(const MailSearch&) const = default;
    };
    struct MailRead {
        std::string id;
        bool operator==(const MailRead&) const = default;
    };
    struct ShowRooms {
        bool operator==(const ShowRooms&) const = default;
    };

    std::variant<ShowAgenda, FindSlots, RoomAvailability, Proposal, MailSearch, MailRead, ShowRooms> value;
    bool operator==(const InternPlannedAction&) const = default;
};

/// A validated reply.
struct InternPlan {
    std::string say;
    std::string show;
    bool end = false;
    std::optional<InternPlannedAction> action;
    bool operator==(const InternPlan&) const = default;
};

/// A reply that is no JSON document at all (prose, a bare value): the JSON reader's own failure, not a
/// refusal of the planner, so the user sees the plain sentence for a request that could not finish.
class InternReplyNotJson : public std::runtime_error {
public:
    InternReplyNotJson() : std::runtime_error("The brain's reply is not a JSON object or array") {}
};

/// Turns a question into one request for the brain and accepts the brain's reply only through a strict
/// validator; a calendar change can only ever become a proposal waiting for the user's yes.
/// Used on one thread (the owner's); only the brain's reply runs elsewhere.
class InternPlanner {
public:
    static constexpr std::size_t questionLimit = 4000;
    static constexpr std::size_t largestReply = 32'768;
    /// The brain runner's cap on a request; longer requests lose events and then dialogue.
    static constexpr std::size_t largestRequest = 120'000;
    static constexpr std::size_t summaryMessageLimit = 8;

    explicit InternPlanner(std::shared_ptr<CalendarService> calendar);

    CalendarService& calendar() const { return *calendar_; }
    std::uint64_t generation() const { return generation_; }
    /// Ends every turn still waiting for the brain and drops every pending proposal.
    void invalidate();

    /// One turn's request, the generation it started in and the facts it showed the brain.
    struct Turn {
        std::string request;
        std::uint64_t generation = 0;
        InternPlannerContext context;
    };
    /// Checks the question and builds the request (events beyond the request cap are left out of both
    /// the request and the turn's facts). Throws InternError invalid("Question"), calendarAccess.
    Turn prepare(const std::string& question, const InternPlannerContext& context) const;
    /// Validates the brain's reply to a turn; throws InternCancelled when the planner was invalidated
    /// since the turn began.
    InternPlan finish(const Turn& turn, const std::string& reply);
    /// prepare, the brain on this thread, finish.
    InternPlan ask(const std::string& question, InternBrainRunning& brain, const InternPlannerContext& context,
                   std::stop_token stop = {});

    /// A mail summary's request; throws InternError invalid("Mail summary input").
    Turn prepareSummary(const InternMailThread& thread, const std::string& question) const;
    InternPlan summarize(const InternMailThread& thread, const std::string& question, InternBrainRunning& brain,
                         std::stop_token stop = {});

    /// The reply validation; a change op registers exactly one proposal, as its very last step.
    InternPlan plan(std::string_view reply, const InternPlannerContext& context);

    // The field checks; each throws InternError invalid with its fixed text.
    static std::string string(const Json& object, const std::string& key, std::size_t limit, bool allowEmpty);
    static void keys(const Json& object, const std::set<std::string>& allowed, const std::set<std::string>& required);
    static void rejectDuplicateKeys(std::string_view reply);
    static Date date(const Json& object, const std::string& key);
    static DateInterval range(const Json& object);

private:
    std::optional<std::string> calendarLabel(const Json& action, const InternPlannerContext& context) const;
    std::optional<std::vector<std::string>> readCalendarIDs(const Json& action,
                                                            const InternPlannerContext& context) const;
    std::string buildRequest(const std::string& question, const InternPlannerContext& context,
                             const std::vector<std::string>& eventTexts, std::size_t eventCount,
                             std::string_view dialogue, const std::string& roomsText,
                             const std::optional<std::vector<InternCalendar>>& calendars) const;

    std::shared_ptr<CalendarService> calendar_;
    std::uint64_t generation_ = 0;
};

} // namespace quillabode
