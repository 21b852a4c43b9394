/*
 * Turns the calendar script's JSON text into typed envelopes. Each public decoder goes through the
 * decode template, which parses the text, reads the shared head and then lets a small lambda fill
 * in the lists of that kind. A failure at any of these steps gives nullopt. An envelope with "ok"
 * false still decodes, so callers must check both the optional and its "ok".
 */
#include "Orlek/Envelopes.hpp"

#include "Foundation/Json.hpp"

namespace quillabode::orlek {

namespace {

/// The object with its "ok" and "error" read; nullopt when either has the wrong type or "ok" is missing.
struct Head {
    // Points into the document given to readHead, so it must not be used after that document is
    // gone.
    const Json* object = nullptr;
    bool ok = false;
    std::optional<std::string> error;
};

std::optional<Head> readHead(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    const Json* ok = json_read::member(document, "ok");
    if (!ok || !ok->is_boolean()) return std::nullopt;
    Head head{&document, ok->get<bool>(), std::nullopt};
    if (const Json* error = json_read::member(document, "error")) {
        if (!error->is_string()) return std::nullopt;
        head.error = error->get<std::string>();
    }
    return head;
}

/// A list member: absent (or null) is fine, a bad list fails the envelope.
template <typename T, typename Decode>
bool readList(const Json& object, const char* key, std::optional<std::vector<T>>& into, Decode decode) {
    const Json* list = json_read::member(object, key);
    // Leaves the target unset, so a caller can tell an absent list from an empty one.
    if (!list) return true;
    auto decoded = decode(*list);
    if (!decoded) return false;
    into = std::move(*decoded);
    return true;
}

std::optional<std::vector<std::string>> decodeStrings(const Json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& item : list) {
        // One wrong item fails the whole list instead of being skipped: ["a", 1] gives nullopt,
        // not just "a".
        if (!item.is_string()) return std::nullopt;
        strings.push_back(item.get<std::string>());
    }
    return strings;
}

template <typename Envelope, typename Fill> std::optional<Envelope> decode(std::string_view text, Fill fill) {
    const auto document = parseJson(text);
    if (!document) return std::nullopt;
    const auto head = readHead(*document);
    if (!head) return std::nullopt;
    Envelope envelope;
    envelope.ok = head->ok;
    envelope.error = head->error;
    // Runs last because it writes straight into the envelope; when it fails, the partly filled
    // envelope is dropped here and never reaches the caller.
    if (!fill(*document, envelope)) return std::nullopt;
    return envelope;
}

} // namespace

std::optional<AgendaEnvelope> decodeAgenda(std::string_view text) {
    return decode<AgendaEnvelope>(text, [](const Json& object, AgendaEnvelope& envelope) {
        return readList(object, "events", envelope.events, decodeCalEvents);
    });
}

std::optional<PeopleEnvelope> decodePeopleEnvelope(std::string_view text) {
    return decode<PeopleEnvelope>(text, [](const Json& object, PeopleEnvelope& envelope) {
        return readList(object, "people", envelope.people, decodePeople);
    });
}

std::optional<RoomsEnvelope> decodeRoomsEnvelope(std::string_view text) {
    return decode<RoomsEnvelope>(text, [](const Json& object, RoomsEnvelope& envelope) {
        return readList(object, "rooms", envelope.rooms, decodeRooms);
    });
}

std::optional<Availability> decodeAvailability(std::string_view text) {
    return decode<Availability>(text, [](const Json& object, Availability& envelope) {
        // Both lists must be acceptable, and a bad "free" ends the reading before "busy" is looked
        // at. Both may also be absent, which GCal::free then treats as a failure.
        return readList(object, "free", envelope.free, decodeRooms) &&
               readList(object, "busy", envelope.busy, decodeStrings);
    });
}

std::optional<ResultEnvelope> decodeResult(std::string_view text) {
    // This kind has no lists, so the shared head alone decides whether the text is valid.
    return decode<ResultEnvelope>(text, [](const Json&, ResultEnvelope&) { return true; });
}

} // namespace quillabode::orlek
