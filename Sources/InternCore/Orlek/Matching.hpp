#pragma once

#include "Orlek/Records.hpp"

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillabode::orlek {

/// A room text resolved against the known rooms: one room, two to four candidates, or none.
struct RoomMatch {
    enum class Kind { found, many, none };
    Kind kind = Kind::none;
    /// The room when found; the candidates when many; empty when none.
    std::vector<Room> rooms;

    static RoomMatch found(Room room) { return {Kind::found, {std::move(room)}}; }
    static RoomMatch many(std::vector<Room> rooms) { return {Kind::many, std::move(rooms)}; }
    static RoomMatch none() { return {}; }
    bool operator==(const RoomMatch&) const = default;
};

/// A guest resolved against the known people and typed addresses: one person, two to four candidates, or none.
struct GuestMatch {
    enum class Kind { found, many, none };
    Kind kind = Kind::none;
    std::vector<Person> people;

    static GuestMatch found(Person person) { return {Kind::found, {std::move(person)}}; }
    static GuestMatch many(std::vector<Person> people) { return {Kind::many, std::move(people)}; }
    static GuestMatch none() { return {}; }
    bool operator==(const GuestMatch&) const = default;
};

/// Lower-case pieces of the text between characters that are not letters or marks.
std::vector<std::string> words(std::string_view text);

/// The room a text names: exactly by name or address, else by a part of its name.
RoomMatch matchRoom(std::string_view text, const std::vector<Room>& rooms);

/// The person a guest names: by address (known or typed in this conversation), else by name words.
GuestMatch matchGuest(std::string_view guest, const std::vector<Person>& people, const std::set<std::string>& typed);

/// The e-mail addresses in the user's text, lower case, in order, spoken forms ("john dot smith at
/// example dot com") included. A line too tangled to search in bounded time gives none.
std::vector<std::string> emails(std::string_view text);

/// The guests as the confirmation shows them: known names, else addresses; past two, "+N".
std::string guestNames(const std::vector<std::string>& addresses, const std::vector<Person>& book);

} // namespace quillabode::orlek
