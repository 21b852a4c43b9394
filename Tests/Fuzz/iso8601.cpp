// ISO 8601 dates: a text that parses formats back to a text that parses to the same instant (to the
// millisecond the formatted form keeps), and day counts convert both ways.
#include "Foundation/Date.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const auto date = parseISO8601(std::string_view(reinterpret_cast<const char*>(data), size));
    if (date) {
        if (!date->isFinite()) std::abort();
        // Only four-digit years have a text form; an offset, or a fraction rounded to the millisecond, may
        // carry a date just outside them.
        const double seconds = date->unixSeconds();
        double whole = std::floor(seconds);
        if (std::lround((seconds - whole) * 1000.0) == 1000) whole += 1;
        const long long year = civilFromDays(static_cast<long long>(std::floor(whole / 86400))).year;
        if (year >= 0 && year <= 9999) {
            const auto back = parseISO8601(formatISO8601(*date, true));
            if (!back || std::fabs(*back - *date) > 0.001) std::abort();
        }
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t days = 0;
        std::memcpy(&days, data, sizeof days);
        const CivilDate civil = civilFromDays(days);
        if (daysFromCivil(civil.year, civil.month, civil.day) != days) std::abort();
    }
    return 0;
}
