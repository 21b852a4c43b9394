// The calendar script's answers: decoding never throws, and a decoded envelope's rows survive a round trip.
#include "Orlek/Envelopes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode::orlek;

// Gives the same text to five decoders and checks the result of the agenda one, when it has
// events; an exception from any of them escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto agenda = decodeAgenda(text); agenda && agenda->events) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& event : *agenda->events)
            rows.push_back(event.toJson());
        // Goes through dumped text, so writing and parsing are covered too.
        const auto again = decodeCalEvents(nlohmann::json::parse(rows.dump()));
        if (!again || *again != *agenda->events) std::abort();
    }
    decodePeopleEnvelope(text);
    decodeRoomsEnvelope(text);
    decodeResult(text);
    decodeAvailability(text);
    return 0;
}
