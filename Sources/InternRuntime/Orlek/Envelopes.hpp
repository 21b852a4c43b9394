#pragma once

#include "Orlek/Records.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// The calendar script's answers: one JSON object per run, with a required Boolean "ok", an optional
/// "error" text and the list members of its kind. Other members are ignored; a list member, "error" or
/// "ok" of the wrong type (or a bad row in a list) makes the whole answer invalid, and null reads as
/// absent.
struct AgendaEnvelope {
    bool ok = false;
    std::optional<std::vector<CalEvent>> events;
    std::optional<std::string> error;
    bool operator==(const AgendaEnvelope&) const = default;
};

struct PeopleEnvelope {
    bool ok = false;
    std::optional<std::vector<Person>> people;
    std::optional<std::string> error;
    bool operator==(const PeopleEnvelope&) const = default;
};

struct RoomsEnvelope {
    bool ok = false;
    std::optional<std::vector<Room>> rooms;
    std::optional<std::string> error;
    bool operator==(const RoomsEnvelope&) const = default;
};

/// The answer to "free": the rooms found free in the slot and, as texts, what was found taken.
struct Availability {
    bool ok = false;
    std::optional<std::vector<Room>> free;
    std::optional<std::vector<std::string>> busy;
    std::optional<std::string> error;
    bool operator==(const Availability&) const = default;
};

struct ResultEnvelope {
    bool ok = false;
    std::optional<std::string> error;
    bool operator==(const ResultEnvelope&) const = default;
};

/// nullopt when the text is not exactly one valid envelope of the kind.
std::optional<AgendaEnvelope> decodeAgenda(std::string_view text);
std::optional<PeopleEnvelope> decodePeopleEnvelope(std::string_view text);
std::optional<RoomsEnvelope> decodeRoomsEnvelope(std::string_view text);
std::optional<Availability> decodeAvailability(std::string_view text);
std::optional<ResultEnvelope> decodeResult(std::string_view text);

} // namespace quillabode::orlek
