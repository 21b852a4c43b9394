/*
 * Builds the request for the brain and turns its JSON reply into a checked plan with at most one
 * action. prepare or prepareSummary makes a Turn, the brain answers its request, and finish passes
 * the reply to plan with the context stored in that Turn. The reply is treated as a suggestion:
 * events, rooms and mail threads must come from the context, mail actions must equal what the user
 * permitted, and calendar changes leave as proposals from the calendar service. A generation
 * counter shared by these steps rejects replies to turns that were prepared before invalidate ran.
 */
#include "Intern/InternPlanner.hpp"

#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/GmailReadOnly.hpp"
#include "Intern/InternBrain.hpp"
#include "Intern/InternError.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillabode {

using namespace UnicodeText;

namespace {

// By default the serializer throws on malformed UTF-8. Replacing the bad bytes keeps one broken
// event title from failing the whole request.
constexpr auto replaceInvalid = nlohmann::json::error_handler_t::replace;

InternError refuse(const char* text) { return InternError::invalid(text); }

bool isASCII(std::string_view text) {
    // The cast matters where char is signed: bytes above 0x7F would be negative and pass the
    // comparison.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Keys compare as canonically equivalent text.
std::string keyForm(std::string key) { return isASCII(key) ? key : nfc(key); }

/// The last `count` characters of a text.
std::string lastGraphemes(std::string_view text, std::size_t count) {
    // Cuts between whole characters: for "abcde" and a count of 2 the prefix of 3 is skipped and
    // "de" remains.
    const std::size_t total = graphemeCount(text);
    if (total <= count) return std::string(text);
    return std::string(text.substr(prefixGraphemes(text, total - count).size()));
}

// Returns null for no match and also for two, because a change must not hit an arbitrary one of
// them. The pointer refers into `events`.
const InternEvent* singleEvent(const std::vector<InternEvent>& events, const std::string& id) {
    const InternEvent* found = nullptr;
    for (const auto& event : events) {
        if (!canonicallyEqual(event.id, id)) continue;
        if (found) return nullptr;
        found = &event;
    }
    return found;
}

const InternRoom* singleRoom(const std::vector<InternRoom>& rooms, const std::string& id) {
    // Same rule as for events: an ambiguous id counts as unknown.
    const InternRoom* found = nullptr;
    for (const auto& room : rooms) {
        if (!canonicallyEqual(room.id, id)) continue;
        if (found) return nullptr;
        found = &room;
    }
    return found;
}

bool sameLabel(std::string_view a, std::string_view b) {
    // "Office" and "work" are the same label here, and accents match in composed or decomposed
    // form.
    return canonicallyEqual(InternCalendarLabels::normalized(a), InternCalendarLabels::normalized(b));
}

// The caller must have checked that both positions hold digits; nothing is verified here.
int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

} // namespace

// MARK: - Records

OrderedJson toJson(const InternMailThread& thread) {
    // The ordered type keeps the fields in the order they are added below.
    OrderedJson messages = OrderedJson::array();
    for (const auto& message : thread.messages) {
        OrderedJson entry = OrderedJson::object();
        entry["id"] = message.id;
        entry["sender"] = message.sender;
        entry["subject"] = message.subject;
        entry["text"] = message.text;
        messages.push_back(std::move(entry));
    }
    OrderedJson json = OrderedJson::object();
    json["id"] = thread.id;
    json["messages"] = std::move(messages);
    json["truncated"] = thread.truncated;
    return json;
}

bool InternMailPermission::operator==(const InternMailPermission& other) const {
    // plan relies on this to authorize mail actions, so kind and payload must both agree; a
    // permission to search never equals one to read.
    return kind == other.kind && canonicallyEqual(payload, other.payload);
}

InternPlannerContext::InternPlannerContext(std::vector<InternEvent> turnEvents, std::vector<InternRoom> turnRooms,
                                           std::set<std::string> threadIDs, InternMailPermission permission,
                                           std::optional<InternCalendarLabels> labels,
                                           std::optional<std::string> calendar, std::string_view dialogue)
    : events(std::move(turnEvents)), rooms(std::move(turnRooms)), knownThreadIDs(std::move(threadIDs)),
      calendarLabels(std::move(labels)), requestedCalendar(std::move(calendar)),
      previousDialogue(lastGraphemes(dialogue, dialogueLimit)), mailPermission(std::move(permission)) {}

// MARK: - Field checks

std::string InternPlanner::string(const Json& object, const std::string& key, std::size_t limit, bool allowEmpty) {
    // Missing, of the wrong type, too long, blank and containing NUL end in the same error naming
    // the key. Trimming serves the blank test alone: the text is returned with its outer spaces,
    // which still count towards the limit.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) throw InternError::invalid("Invalid " + key);
    std::string text = found->get<std::string>();
    if (graphemeCount(text) > limit || (!allowEmpty && trimmed(text).empty()) || text.find('\0') != std::string::npos)
        throw InternError::invalid("Invalid " + key);
    return text;
}

void InternPlanner::keys(const Json& object, const std::set<std::string>& allowed,
                         const std::set<std::string>& required) {
    // Required fields are tested first, then unknown ones are refused instead of ignored, so a
    // reply cannot carry a field that the planner silently drops.
    for (const auto& name : required)
        if (!object.contains(name)) throw refuse("Missing or unknown JSON field");
    for (const auto& [name, value] : object.items())
        if (!allowed.contains(name)) throw refuse("Missing or unknown JSON field");
}

void InternPlanner::rejectDuplicateKeys(std::string_view reply) {
    // The reader keeps one value of a repeated key, so repeats are found on the raw text.
    std::vector<std::optional<std::set<std::string>>> stack;
    // Counts open objects and arrays together, the outermost included: 32 levels pass, the 33rd
    // throws.
    constexpr std::size_t deepest = 32;
    std::size_t at = 0;
    while (at < reply.size()) {
        const char byte = reply[at];
        if (byte == '{') {
            // An object gets a set of the keys seen so far, an array gets an empty optional.
            // Nested objects therefore have separate sets, and the same key may appear in both
            // parent and child.
            stack.emplace_back(std::set<std::string>{});
            ++at;
        } else if (byte == '[') {
            stack.emplace_back(std::nullopt);
            ++at;
        } else if (byte == '}' || byte == ']') {
            if (!stack.empty()) stack.pop_back();
            ++at;
        } else if (byte == '"') {
            const std::size_t open = at;
            std::size_t cursor = at + 1;
            // A backslash skips the byte after it, so an escaped quote does not end the string.
            // That skip can run past the end of the text, hence the clamp below.
            while (cursor < reply.size() && reply[cursor] != '"')
                cursor += reply[cursor] == '\\' ? 2 : 1;
            const std::size_t close = std::min(cursor, reply.size());
            std::size_t next = close + 1;
            while (next < reply.size() &&
                   (reply[next] == ' ' || reply[next] == '\t' || reply[next] == '\n' || reply[next] == '\r'))
                ++next;
            // A string is a key when a colon follows it inside an object. Strings in value
            // position and in arrays are stepped over, so brackets within them never reach the
            // stack.
            if (next < reply.size() && reply[next] == ':' && !stack.empty() && stack.back()) {
                const std::string_view literal = reply.substr(open, close + 1 - open);
                const auto decoded = parseJson(literal);
                std::string key = decoded && decoded->is_string() ? decoded->get<std::string>() : std::string(literal);
                if (!stack.back()->insert(keyForm(std::move(key))).second) throw refuse("Duplicate JSON field");
            }
            at = close + 1;
        } else {
            ++at;
        }
        if (stack.size() > deepest) throw refuse("JSON too deeply nested");
    }
}

Date InternPlanner::date(const Json& object, const std::string& key) {
    const std::string text = string(object, key, 40, false);
    // The zone is mandatory and the fraction has at most three digits. The fixed layout also makes
    // the positions used below reliable.
    static const Regex shape(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?(Z|[+-]\d{2}:\d{2})$)");
    if (!shape.contains(text).value_or(false)) throw refuse("Use ISO8601 with a time zone");
    // Our reader is strict and Gregorian whatever the user's locale: impossible days and offsets fail here.
    const auto instant = parseISO8601(text);
    if (!instant) throw refuse("Invalid date");
    int offset = 0;
    if (text.back() != 'Z') {
        // The last six characters are sign, hours, colon and minutes, so the digits sit at 1 and
        // 4. "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, "-05:00" gives -18000.
        const std::string_view zone = std::string_view(text).substr(text.size() - 6);
        const int hours = twoDigits(zone, 1);
        const int minutes = twoDigits(zone, 4);
        // The pattern accepts two digits of whatever value, such as "+99:99", so the bounds are
        // tested separately.
        if (hours >= 24 || minutes >= 60) throw refuse("Invalid time zone");
        offset = (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    // The wall time written back in the value's own offset must be the one it gave.
    const double local = std::floor(instant->unixSeconds() + offset);
    // Rounding down instead of towards zero keeps times before 1970 right: -1 second becomes day
    // -1 with 86399 seconds left, which is 23:59:59 of the day before.
    const long long days = static_cast<long long>(std::floor(local / 86400));
    const long long seconds = static_cast<long long>(local) - days * 86400;
    const CivilDate civil = civilFromDays(days);
    char written[96];
    std::snprintf(written, sizeof written, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", civil.year, civil.month, civil.day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    // The first 19 characters are date and time without fraction or zone. If a reader rolled
    // 2025-02-30 over to 2025-03-02, the text written back would differ and the value would be
    // refused.
    if (text.compare(0, 19, written) != 0) throw refuse("Impossible date");
    return *instant;
}

DateInterval InternPlanner::range(const Json& object) {
    const Date start = date(object, "start");
    const Date end = date(object, "end");
    // The end must lie after the start, so empty ranges fail. A range of exactly maximumRange
    // still passes.
    if (!(end > start) || end - start > CalendarService::maximumRange) throw refuse("Date range");
    return DateInterval{start, end};
}

// MARK: - Planner

InternPlanner::InternPlanner(std::shared_ptr<CalendarService> calendar) : calendar_(std::move(calendar)) {}

void InternPlanner::invalidate() {
    // Turns prepared earlier keep the old number, so finish throws for their replies even when the
    // brain answers later.
    ++generation_;
    calendar_->cancelAll();
}

std::optional<std::string> InternPlanner::calendarLabel(const Json& action, const InternPlannerContext& context) const {
    // The user's own request applies when the brain names no calendar.
    if (!action.contains("calendar")) return context.requestedCalendar;
    std::string given = string(action, "calendar", 40, false);
    if (!context.requestedCalendar) return given;
    // The brain may repeat the user's choice but not change it. If the user said "Office" and the
    // brain answers "work", they agree and the user's wording is returned.
    if (sameLabel(given, *context.requestedCalendar)) return context.requestedCalendar;
    throw refuse("Work or personal? The proposed calendar did not match your request.");
}

std::optional<std::vector<std::string>> InternPlanner::readCalendarIDs(const Json& action,
                                                                       const InternPlannerContext& context) const {
    const auto label = calendarLabel(action, context);
    // Nothing requested means no filter, which is different from an empty list.
    if (!label) return std::nullopt;
    if (!context.calendarLabels) throw refuse("Calendar labels need setup");
    std::vector<std::string> ids;
    for (const auto& calendar : calendar_->calendars()) {
        // Passing the single calendar lets label fall back to its title, so an unconfirmed
        // calendar can be read by title. Changes are stricter and need a confirmed label.
        if (sameLabel(context.calendarLabels->label(calendar.id, {calendar}), *label)) ids.push_back(calendar.id);
    }
    // Throwing here means the returned list is never empty, and a label without a match cannot
    // look like an agenda without events.
    if (ids.empty()) throw refuse("Work or personal? No calendar matches that label.");
    return ids;
}

InternPlan InternPlanner::plan(std::string_view reply, const InternPlannerContext& context) {
    // The size in bytes is limited before parsing, which bounds the work done for an oversized
    // reply.
    if (reply.size() > largestReply) throw refuse("Brain JSON");
    const auto parsed = parseJson(reply);
    // Two kinds of failure are kept apart. Plain prose or a bare value such as 42 throws
    // InternReplyNotJson, while an array is JSON of the wrong shape and is refused as invalid.
    if (!parsed || !(parsed->is_object() || parsed->is_array())) throw InternReplyNotJson();
    if (!parsed->is_object()) throw refuse("Brain JSON");
    // Runs after the parse succeeded, because the scan does not check syntax itself, and before a
    // field is read, because the parsed object no longer shows repeats.
    rejectDuplicateKeys(reply);
    const Json& top = *parsed;
    keys(top, {"say", "show", "end", "actions"}, {"say", "show", "actions"});

    InternPlan result;
    // Both texts must be present but may be empty, for instance when the reply consists of an
    // action.
    result.say = string(top, "say", 1000, true);
    result.show = string(top, "show", 4000, true);
    if (const auto end = top.find("end"); end != top.end()) {
        if (!end->is_boolean()) throw refuse("end must be boolean");
        result.end = end->get<bool>();
    }
    const auto actions = top.find("actions");
    if (!actions->is_array() || actions->size() > 1 ||
        std::any_of(actions->begin(), actions->end(), [](const Json& item) { return !item.is_object(); }))
        throw refuse("At most one action");
    if (actions->empty()) return result;
    // A summary turn feeds mail text to the brain, so its reply may carry words but no action.
    // Ending the conversation excludes an action too.
    if (result.end || context.mailPermission.kind == InternMailPermission::Kind::summaryOnly)
        throw refuse("Actions are not allowed in a mail summary or goodbye");

    const Json& action = actions->front();
    if (action.empty()) throw refuse("Invalid op");
    const std::string op = keyForm(string(action, "op", 30, false));
    // True when the turn has no mail permission. The calendar changes below require it, so a turn
    // that may search or read mail cannot also change the calendar.
    const bool mailFree = context.mailPermission.kind == InternMailPermission::Kind::none;
    using Action = InternPlannedAction;

    if (op == "agenda") {
        keys(action, {"op", "start", "end", "calendar"}, {"op", "start", "end"});
        const DateInterval interval = range(action);
        result.action = Action{Action::ShowAgenda{interval, readCalendarIDs(action, context)}};
    } else if (op == "slots") {
        keys(action, {"op", "start", "end", "minutes", "calendar"}, {"op", "start", "end", "minutes"});
        const Json& minutes = action.at("minutes");
        // Something that is not a number becomes NaN and fails the finite test below, so one
        // condition covers type, fraction and bounds. 30 and 30.0 pass; 30.5, 0 and 1441 do not.
        // After it the cast to an integer is exact.
        const double value = minutes.is_number() ? minutes.get<double>() : std::nan("");
        if (!std::isfinite(value) || std::round(value) != value || value < 1 || value > 1440)
            throw refuse("Slot minutes");
        const DateInterval interval = range(action);
        result.action =
            Action{Action::FindSlots{interval, static_cast<std::int64_t>(value), readCalendarIDs(action, context)}};
    } else if (op == "rooms") {
        keys(action, {"op"}, {"op"});
        result.action = Action{Action::ShowRooms{}};
    } else if (op == "roomAvailability") {
        keys(action, {"op", "id", "start", "end"}, {"op", "id", "start", "end"});
        const std::string id = string(action, "id", 1000, false);
        // The room is taken from the context, so the brain can name one by id but cannot supply
        // its details.
        const InternRoom* room = singleRoom(context.rooms, id);
        if (!room) throw refuse("Unknown room");
        const DateInterval interval = range(action);
        result.action = Action{Action::RoomAvailability{*room, interval}};
    } else if (op == "focus" || op == "create") {
        if (!mailFree) throw refuse("Mail cannot propose calendar changes");
        keys(action, {"op", "title", "start", "end", "calendar", "calendarID"}, {"op", "title", "start", "end"});
        // Also runs when labels are not set up, where it still refuses a calendar that contradicts
        // the user's request.
        const auto label = calendarLabel(action, context);
        std::string target;
        if (context.calendarLabels) {
            // With labels in place the target comes from the user's confirmed choices. A
            // calendarID in the reply is merely compared with it and cannot redirect the event.
            target = context.calendarLabels->resolve(label, calendar_->calendars());
            if (const auto given = action.find("calendarID"); given != action.end()) {
                if (!given->is_string() || !canonicallyEqual(given->get<std::string>(), target))
                    throw refuse("Calendar does not match the requested label");
            }
        } else {
            // Without labels there is nothing to resolve, so the otherwise optional calendarID
            // becomes mandatory and its absence throws.
            target = string(action, "calendarID", 1000, false);
        }
        const std::string title = string(action, "title", 200, false);
        const DateInterval interval = range(action);
        result.action = Action{
            Action::Proposal{calendar_->propose(CalendarMutation::focus(target, title, interval.start, interval.end))}};
    } else if (op == "move" || op == "delete" || op == "decline") {
        if (!mailFree) throw refuse("Mail cannot propose calendar changes");
        if (op == "move")
            keys(action, {"op", "id", "start", "end", "calendar"}, {"op", "id", "start", "end"});
        else
            keys(action, {"op", "id", "calendar"}, {"op", "id"});
        const std::string id = string(action, "id", 1000, false);
        // The full event comes from the context, which prepare may have shortened. An event that
        // was left out of the request is therefore unknown here.
        const InternEvent* event = singleEvent(context.events, id);
        if (!event) throw refuse("Work or personal? I couldn't identify that event. Ask for your agenda first.");
        const auto label = calendarLabel(action, context);
        // Skipped when neither side named a calendar or labels are not set up; the event id alone
        // then decides.
        if (label && context.calendarLabels) {
            const auto& labels = *context.calendarLabels;
            // Reads the stored label instead of calling label, whose fallback to the title would
            // let an unconfirmed calendar through.
            const auto stored = labels.labels.find(event->calendarID);
            const std::string own = stored == labels.labels.end() ? std::string() : stored->second;
            if (!labels.confirmedIDs.contains(event->calendarID) || !sameLabel(own, *label))
                throw refuse("That event belongs to a different calendar. Work or personal?");
        }
        // Deletion is the starting value, and move and decline replace it. An operation added to
        // this branch needs its own case below, or it would be proposed as a deletion.
        CalendarMutation mutation = CalendarMutation::remove(*event);
        if (op == "move") {
            const DateInterval interval = range(action);
            mutation = CalendarMutation::move(*event, interval.start, interval.end);
        } else if (op == "decline") {
            mutation = CalendarMutation::decline(*event);
        }
        result.action = Action{Action::Proposal{calendar_->propose(mutation)}};
    } else if (op == "mailSearch") {
        keys(action, {"op", "query"}, {"op", "query"});
        std::string query = string(action, "query", 500, false);
        // The query must be the one the user permitted, spaces and case included, so the brain
        // cannot widen a search.
        if (!(context.mailPermission == InternMailPermission::search(query)))
            throw refuse("Mail search was not authorized by the user");
        result.action = Action{Action::MailSearch{std::move(query)}};
    } else if (op == "mailRead") {
        keys(action, {"op", "id"}, {"op", "id"});
        std::string id = string(action, "id", 128, false);
        const bool plain = GmailReadOnly::validID(id);
        // Three conditions hold together: a well-formed id, a thread known to this context, and
        // permission for exactly this thread. Being known is not enough to be read.
        if (!plain || !context.knownThreadIDs.contains(id) ||
            !(context.mailPermission == InternMailPermission::readThread(id)))
            throw refuse("Mail read was not authorized or the thread is unknown");
        result.action = Action{Action::MailRead{std::move(id)}};
    } else {
        throw refuse("Unknown action");
    }
    result.end = false;
    return result;
}

// MARK: - Turns

std::string InternPlanner::buildRequest(const std::string& question, const InternPlannerContext& context,
                                        const std::vector<std::string>& eventTexts, std::size_t eventCount,
                                        std::string_view dialogue, const std::string& roomsText,
                                        const std::optional<std::vector<InternCalendar>>& calendars) const {
    // The events arrive already serialized and are just joined, so the repeated builds in prepare
    // do not serialize them again.
    std::string events = "[";
    for (std::size_t i = 0; i < eventCount; ++i) {
        if (i > 0) events += ',';
        events += eventTexts[i];
    }
    events += ']';

    Json request = Json::object();
    request["currentTime"] = formatISO8601(calendar_->currentDate());
    request["macTimeZone"] = calendar_->timeZone().identifier();
    // The dialogue repeats agenda lines made of other people's titles, so it travels as untrusted data.
    request["untrustedPreviousDialogue"] = std::string(dialogue);
    // The array is embedded as a string, not as nested JSON. Quotes in an event title get escaped
    // and cannot open a new field of the request.
    request["untrustedCalendarJSON"] = std::move(events);
    request["untrustedRoomsJSON"] = roomsText;
    request["userQuestion"] = question;
    // Both are present together in practice: prepare loads the calendars exactly when the context
    // has labels.
    if (context.calendarLabels && calendars) {
        const auto& labels = *context.calendarLabels;
        Json list = Json::array();
        for (const auto& calendar : *calendars) {
            list.push_back(Json{{"account", calendar.sourceTitle},
                                {"confirmed", labels.confirmedIDs.contains(calendar.id)},
                                {"id", calendar.id},
                                {"label", labels.label(calendar.id, {calendar})},
                                {"title", calendar.title},
                                {"writable", calendar.writable}});
        }
        request["calendars"] = std::move(list);
        if (labels.defaultCalendarID) request["defaultCalendarID"] = *labels.defaultCalendarID;
        if (context.requestedCalendar) request["requestedCalendar"] = *context.requestedCalendar;
    }
    // Compact output, with non-ASCII text left as UTF-8 instead of escapes; both keep down the
    // byte size that prepare measures.
    return request.dump(-1, ' ', false, replaceInvalid);
}

InternPlanner::Turn InternPlanner::prepare(const std::string& question, const InternPlannerContext& context) const {
    if (trimmed(question).empty() || graphemeCount(question) > questionLimit) throw refuse("Question");
    Turn turn;
    // Taken before the brain is asked, so an invalidate during the wait is noticed in finish.
    turn.generation = generation_;
    turn.context = context;

    std::optional<std::vector<InternCalendar>> calendars;
    // Loaded once, so the trial builds below compare requests with the same calendar list.
    if (context.calendarLabels) calendars = calendar_->calendars();
    std::vector<std::string> eventTexts;
    eventTexts.reserve(context.events.size());
    for (const auto& event : context.events)
        eventTexts.push_back(toJson(event, InternDateEncoding::iso8601).dump(-1, ' ', false, replaceInvalid));
    OrderedJson rooms = OrderedJson::array();
    for (const auto& room : context.rooms)
        rooms.push_back(toJson(room));
    const std::string roomsText = rooms.dump(-1, ' ', false, replaceInvalid);

    auto build = [&](std::size_t eventCount, std::string_view dialogue) {
        return buildRequest(question, context, eventTexts, eventCount, dialogue, roomsText, calendars);
    };
    // The full request is tried first, and the context then stays as it was given.
    turn.request = build(eventTexts.size(), context.previousDialogue);
    if (turn.request.size() <= largestRequest) return turn;

    // Too long for the brain: leave out events from the end, then the oldest dialogue. The request only
    // grows with either, so the most that fits is found by halving.
    std::size_t keep = 0;
    if (build(0, context.previousDialogue).size() <= largestRequest) {
        // The full count has just failed, so `high` starts as a known misfit. If 3 of 5 events
        // fit, the middles 2 and 3 raise `low`, 4 lowers `high`, and the loop ends with `low` at
        // 3.
        std::size_t low = 0, high = eventTexts.size(); // low fits, high does not
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            (build(middle, context.previousDialogue).size() <= largestRequest ? low : high) = middle;
        }
        keep = low;
        turn.request = build(keep, context.previousDialogue);
    } else {
        // Reached when the dialogue is too long even without events. `keep` stays 0, so the turn
        // has no events, and the halving now runs over the number of characters kept from the end.
        const std::size_t total = graphemeCount(context.previousDialogue);
        std::size_t low = 0, high = total;
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            (build(0, lastGraphemes(context.previousDialogue, middle)).size() <= largestRequest ? low : high) = middle;
        }
        // The shortened dialogue is stored as well, so the turn's context matches the request that
        // was sent.
        turn.context.previousDialogue = lastGraphemes(context.previousDialogue, low);
        turn.request = build(0, turn.context.previousDialogue);
    }
    // The brain can only name the events it was shown.
    turn.context.events.resize(keep);
    return turn;
}

InternPlan InternPlanner::finish(const Turn& turn, const std::string& reply) {
    // Checked before plan, because plan may already hand a change to the calendar service.
    if (turn.generation != generation_) throw InternCancelled();
    return plan(reply, turn.context);
}

InternPlan InternPlanner::ask(const std::string& question, InternBrainRunning& brain,
                              const InternPlannerContext& context, std::stop_token stop) {
    const Turn turn = prepare(question, context);
    const std::string reply = brain.reply(turn.request, stop);
    // Uses the turn and not the `context` argument, since the turn holds the events that were
    // really sent.
    return finish(turn, reply);
}

InternPlanner::Turn InternPlanner::prepareSummary(const InternMailThread& thread, const std::string& question) const {
    // An empty question is accepted here, unlike in prepare. A thread with too many messages is
    // refused, not shortened.
    if (graphemeCount(question) > questionLimit || thread.messages.size() > summaryMessageLimit)
        throw refuse("Mail summary input");
    OrderedJson request = OrderedJson::object();
    request["userQuestion"] = question;
    request["macTimeZone"] = calendar_->timeZone().identifier();
    request["mode"] = "mail summary; actions must be empty";
    // The thread goes in as an escaped string, for the same reason as the calendar data in
    // buildRequest.
    request["untrustedMailboxJSON"] = toJson(thread).dump(-1, ' ', false, replaceInvalid);
    Turn turn;
    turn.generation = generation_;
    turn.request = request.dump(-1, ' ', false, replaceInvalid);
    // This permission makes plan refuse an action, so the rule does not depend on the brain
    // obeying "mode". The rest of the context keeps its defaults.
    turn.context.mailPermission = InternMailPermission::summaryOnly();
    return turn;
}

InternPlan InternPlanner::summarize(const InternMailThread& thread, const std::string& question,
                                    InternBrainRunning& brain, std::stop_token stop) {
    // Follows the same path as ask, including the generation check, but the plan it returns has
    // texts and the end flag without an action.
    const Turn turn = prepareSummary(thread, question);
    const std::string reply = brain.reply(turn.request, stop);
    return finish(turn, reply);
}

} // namespace quillabode
