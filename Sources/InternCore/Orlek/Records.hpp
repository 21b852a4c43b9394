#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

using Json = nlohmann::json;

/// One agenda row of the calendar in view, as the calendar script writes it.
/// `day` is "yyyy-MM-dd" in the intern's zone, the same form as an action's `date`.
struct CalEvent {
    std::string id;
    std::string title;
    std::string day;
    std::string start;
    std::string end;
    std::optional<std::string> organizer;
    std::string my_status;
    std::int64_t people = 0;
    std::optional<std::string> room;

    /// The user organises the event.
    bool isMine() const;
    /// The event is somebody else's and the user stands on it as a guest.
    bool isInvite() const;

    /// nullopt when a required member is missing, null or of another type, or an optional one has the wrong type.
    static std::optional<CalEvent> fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const CalEvent&) const = default;
};

/// One calendar change or lookup the brain proposes.
struct Action {
    std::string op;
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> date;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::optional<std::vector<std::string>> guests;
    std::optional<std::string> room;

    /// Guests present with at least one entry (an empty name counts).
    bool hasGuests() const;

    /// nullopt when "op" is not a string or another member has the wrong type; "guests" never fails.
    static std::optional<Action> fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const Action&) const = default;
};

/// A meeting room from the user's meeting history.
struct Room {
    std::string email;
    std::string name;
    std::optional<std::int64_t> seats;
    std::int64_t n = 0;

    static std::optional<Room> fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const Room&) const = default;
};

/// Someone from the user's meeting history.
struct Person {
    std::string email;
    std::string name;
    std::int64_t n = 0;

    /// The first space-separated piece of the name; the name itself when it has none.
    std::string firstName() const;

    static std::optional<Person> fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const Person&) const = default;
};

/// The brain's answer for one turn.
struct Reply {
    std::string say;
    std::string show;
    std::vector<Action> actions;
    bool end = false;

    static std::optional<Reply> fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const Reply&) const = default;
};

/// A list of records, all or nothing: one bad row fails the list.
std::optional<std::vector<CalEvent>> decodeCalEvents(const Json& list);
std::optional<std::vector<Room>> decodeRooms(const Json& list);
std::optional<std::vector<Person>> decodePeople(const Json& list);

/// The room name as people say it: without a leading site, building and floor prefix ("HQ-East-4-")
/// and without a trailing capacity in brackets.
std::string shortRoomName(std::string_view name);

/// The brain's whole answer as a Reply; never fails. Text that holds no decodable object becomes the
/// spoken and shown text itself, with code fences removed.
Reply parseReply(std::string_view text);

} // namespace quillabode::orlek
