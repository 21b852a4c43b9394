/*
 * Reads JSON objects into plain records and writes them back. The field readers keep three
 * outcomes apart, absent, wrong type and value, and each record's decoder decides which of them it
 * accepts. List decoding applies a record decoder to every row and gives up at the first bad one.
 * On top sits the parser for the brain's answer, which cuts the JSON out of free text and falls
 * back to that text when it cannot be decoded, so it returns a record in either case.
 */
#include "Orlek/Records.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>

namespace quillabode::orlek {

namespace {

// A member read by the records' rules: missing or null is absent, another JSON type is a failure.
template <typename T> struct Field {
    // Tells a wrong type from an absent member, since `value` is empty in both cases. Callers with
    // an optional member must test this flag themselves; required() treats both cases as a
    // failure.
    bool failed = false;
    std::optional<T> value;
};

Field<std::string> stringField(const Json& object, const char* key) {
    const Json* member = json_read::member(object, key);
    if (!member) return {};
    auto text = json_read::string(*member);
    if (!text) return {true, std::nullopt};
    return {false, std::move(text)};
}

Field<std::int64_t> integerField(const Json& object, const char* key) {
    const Json* member = json_read::member(object, key);
    if (!member) return {};
    auto number = json_read::int64(*member);
    if (!number) return {true, std::nullopt};
    return {false, number};
}

// A required member: present, non-null and of its type.
template <typename T> std::optional<T> required(const Field<T>& field) {
    if (field.failed) return std::nullopt;
    return field.value;
}

// "a, b,,  " gives "a", "b" and "": pieces between commas, empty pieces dropped, then trimmed of spaces and
// tabs, so a piece of spaces only stays as an empty name.
std::vector<std::string> guestsFromText(std::string_view text) {
    std::vector<std::string> guests;
    std::size_t start = 0;
    while (start <= text.size()) {
        // min() turns "no comma left" into the end of the text, so the last piece needs no
        // separate code; `start` then becomes size + 1 and ends the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) guests.push_back(UnicodeText::trimmedKeepingNewlines(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return guests;
}

// Takes an array of strings or one comma-separated string. Anything else, even a single entry of
// another type, gives no guests at all rather than a partial list. An empty array stays a present
// but empty list, which Action::hasGuests() treats like an absent one.
std::optional<std::vector<std::string>> lenientGuests(const Json& object) {
    const Json* member = json_read::member(object, "guests");
    if (!member) return std::nullopt;
    if (member->is_array()) {
        std::vector<std::string> guests;
        for (const Json& entry : *member) {
            auto text = json_read::string(entry);
            if (!text) return std::nullopt;
            guests.push_back(std::move(*text));
        }
        return guests;
    }
    if (auto text = json_read::string(*member)) return guestsFromText(*text);
    return std::nullopt;
}

// An absent value leaves the key out instead of writing null.
void putOptional(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// An empty array succeeds with an empty list, so callers can tell "no rows" from nullopt, which
// means the list or one of its rows was bad.
template <typename T, typename Decode> std::optional<std::vector<T>> decodeList(const Json& list, Decode decode) {
    if (!list.is_array()) return std::nullopt;
    std::vector<T> records;
    records.reserve(list.size());
    for (const Json& entry : list) {
        auto record = decode(entry);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

} // namespace

// The organizer text "me" stands for the user; an event without an organizer is not the user's.
bool CalEvent::isMine() const { return organizer && *organizer == "me"; }

// Works by exclusion: any status other than these two counts as an invite, including one this code
// does not know.
bool CalEvent::isInvite() const {
    if (isMine()) return false;
    return my_status != "organizer" && my_status != "personal block";
}

std::optional<CalEvent> CalEvent::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = required(stringField(object, "id"));
    auto title = required(stringField(object, "title"));
    auto day = required(stringField(object, "day"));
    auto start = required(stringField(object, "start"));
    auto end = required(stringField(object, "end"));
    // Kept as a Field rather than passed through required(), so that absence is accepted and a
    // wrong type still fails the row. `room` below works the same way.
    auto organizer = stringField(object, "organizer");
    auto status = required(stringField(object, "my_status"));
    auto people = required(integerField(object, "people"));
    auto room = stringField(object, "room");
    if (!id || !title || !day || !start || !end || organizer.failed || !status || !people || room.failed)
        return std::nullopt;
    // Filled by position, so the order must follow the members of CalEvent. Several neighbours are
    // strings, and swapping two of them would still compile.
    return CalEvent{*id, *title, *day, *start, *end, organizer.value, *status, *people, room.value};
}

Json CalEvent::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["title"] = title;
    object["day"] = day;
    object["start"] = start;
    object["end"] = end;
    putOptional(object, "organizer", organizer);
    object["my_status"] = my_status;
    object["people"] = people;
    putOptional(object, "room", room);
    return object;
}

bool Action::hasGuests() const { return guests && !guests->empty(); }

// Only "op" has to be there. The other text members may be absent, but one of the wrong type
// rejects the action.
std::optional<Action> Action::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto op = required(stringField(object, "op"));
    if (!op) return std::nullopt;
    const auto id = stringField(object, "id");
    const auto title = stringField(object, "title");
    const auto date = stringField(object, "date");
    const auto start = stringField(object, "start");
    const auto end = stringField(object, "end");
    const auto room = stringField(object, "room");
    if (id.failed || title.failed || date.failed || start.failed || end.failed || room.failed) return std::nullopt;
    // A missing id becomes "", so toJson() writes an empty "id" for it. The guests are read
    // outside the failure check above, so a malformed list costs the guests and not the action.
    // The values go in by position, in the member order of Action.
    return Action{*op,       id.value.value_or(""), title.value, date.value, start.value,
                  end.value, lenientGuests(object), room.value};
}

Json Action::toJson() const {
    Json object = Json::object();
    object["op"] = op;
    object["id"] = id;
    putOptional(object, "title", title);
    putOptional(object, "date", date);
    putOptional(object, "start", start);
    putOptional(object, "end", end);
    // Written as an array even when the guests were read from comma-separated text; an empty list
    // is written too.
    if (guests) object["guests"] = *guests;
    putOptional(object, "room", room);
    return object;
}

// `seats` may be absent, which roomsContext() reports as unknown, but a wrong type fails the room.
std::optional<Room> Room::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto email = required(stringField(object, "email"));
    auto name = required(stringField(object, "name"));
    auto seats = integerField(object, "seats");
    auto n = required(integerField(object, "n"));
    if (!email || !name || seats.failed || !n) return std::nullopt;
    return Room{*email, *name, seats.value, *n};
}

Json Room::toJson() const {
    Json object = Json::object();
    object["email"] = email;
    object["name"] = name;
    if (seats) object["seats"] = *seats;
    object["n"] = n;
    return object;
}

// Leading spaces are skipped: in "  ab cd" the piece runs from 2 to 5 and gives "ab". A name of
// spaces only comes back unchanged.
std::string Person::firstName() const {
    const std::size_t begin = name.find_first_not_of(' ');
    if (begin == std::string::npos) return name;
    const std::size_t end = name.find(' ', begin);
    return name.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::optional<Person> Person::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto email = required(stringField(object, "email"));
    auto name = required(stringField(object, "name"));
    auto n = required(integerField(object, "n"));
    if (!email || !name || !n) return std::nullopt;
    return Person{*email, *name, *n};
}

Json Person::toJson() const {
    Json object = Json::object();
    object["email"] = email;
    object["name"] = name;
    object["n"] = n;
    return object;
}

// Every member is optional, so an empty object decodes to an empty reply with no actions.
std::optional<Reply> Reply::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto say = stringField(object, "say");
    const auto show = stringField(object, "show");
    if (say.failed || show.failed) return std::nullopt;
    Reply reply;
    reply.say = say.value.value_or("");
    // Needs reply.say to be set first, because it is the fallback here. The fallback goes one way:
    // a missing "say" is not filled from "show".
    reply.show = show.value.value_or(reply.say);
    if (const Json* actions = json_read::member(object, "actions")) {
        auto decoded = decodeList<Action>(*actions, [](const Json& entry) { return Action::fromJson(entry); });
        // One bad action rejects the whole reply, so a partial set of changes is not proposed.
        // parseReply() then uses the raw text and no actions.
        if (!decoded) return std::nullopt;
        reply.actions = std::move(*decoded);
    }
    if (const Json* end = json_read::member(object, "end")) {
        auto flag = json_read::boolean(*end);
        if (!flag) return std::nullopt;
        reply.end = *flag;
    }
    return reply;
}

// Writes all four keys each time, with an empty array when there are no actions.
Json Reply::toJson() const {
    Json object = Json::object();
    object["say"] = say;
    object["show"] = show;
    Json list = Json::array();
    for (const Action& action : actions)
        list.push_back(action.toJson());
    object["actions"] = std::move(list);
    object["end"] = end;
    return object;
}

std::optional<std::vector<CalEvent>> decodeCalEvents(const Json& list) {
    return decodeList<CalEvent>(list, [](const Json& entry) { return CalEvent::fromJson(entry); });
}

std::optional<std::vector<Room>> decodeRooms(const Json& list) {
    return decodeList<Room>(list, [](const Json& entry) { return Room::fromJson(entry); });
}

std::optional<std::vector<Person>> decodePeople(const Json& list) {
    return decodeList<Person>(list, [](const Json& entry) { return Person::fromJson(entry); });
}

// "HQ-East-4-Oak (8)" loses "HQ-East-4-" and then " (8)", giving "Oak". The prefix needs two to
// five capitals, a part without hyphens and a number; the brackets must hold digits only. A
// replacement that yields no result leaves the text as it stood before that step.
std::string shortRoomName(std::string_view name) {
    static const Regex sitePrefix(R"(^[A-Z]{2,5}-[^-]+-\d+-)");
    static const Regex capacity(R"(\s*\(\d+\)\s*$)");
    std::string shortened = sitePrefix.replaceAll(name, "").value_or(std::string(name));
    return capacity.replaceAll(shortened, "").value_or(shortened);
}

Reply parseReply(std::string_view text) {
    const std::string trimmed = UnicodeText::trimmed(text);
    // Spans from the first "{" to the last "}", so prose or a code fence around the object does no
    // harm and nested braces stay inside. The test below also rejects a "}" that comes before the
    // first "{".
    const std::size_t open = trimmed.find('{');
    const std::size_t close = trimmed.rfind('}');
    if (open != std::string::npos && close != std::string::npos && open < close) {
        if (auto json = parseJson(std::string_view(trimmed).substr(open, close - open + 1)))
            if (auto reply = Reply::fromJson(*json)) return *reply;
    }
    // Only the three backticks go; a language tag after them stays, so "```json" leaves "json".
    // Near the end compare() sees fewer than three characters and simply does not match.
    std::string plain;
    plain.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size();) {
        if (trimmed.compare(i, 3, "```") == 0) {
            i += 3;
        } else {
            plain += trimmed[i++];
        }
    }
    // The same text is spoken and shown, and with no actions an undecodable answer cannot propose
    // a calendar change.
    return Reply{plain, plain, {}, false};
}

} // namespace quillabode::orlek
