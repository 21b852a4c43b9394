// iCalendar text from the user's calendars mapped to the assistant's event snapshots: no crash on any
// bytes, every snapshot has a revision, its key reads back to its calendar and start, and its JSON form reads back
// equal.
#include "Intern/InternICalendar.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    if (size > 64 * 1024) return 0;
    static const TimeZone zone = *TimeZone::named("America/New_York");
    static const InternCalendarIdentity identity({"mailto:me@example.com"});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const InternEvent& event : InternICalendar::snapshotsOfText(text, "cal", identity, zone)) {
        if (!event.revision || event.title.empty()) std::abort();
        if (event.end < event.start) std::abort();
        const auto key = InternICalendar::parseEventKey(event.id);
        if (!key || key->start != event.start || key->calendarID != "cal") std::abort();
        try {
            const std::string json = toJson(event, InternDateEncoding::referenceSeconds).dump();
            if (!(decodeInternEvent(Json::parse(json), InternDateEncoding::referenceSeconds) == event)) std::abort();
        } catch (const nlohmann::json::exception&) {
            // Text that is not UTF-8 cannot be written as JSON; the store never sends it on as such.
        }
    }
    return 0;
}
