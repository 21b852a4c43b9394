// The developer watch's reader of HTTP responses from a container engine's socket: bytes written by
// whatever process listens there.

#include "DevWatch/DevWatchHTTP.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace quillabode;

namespace {

void checkResponse(std::string_view bytes, std::int64_t limit) {
    try {
        const auto response = DevWatchHTTP::parse(bytes, limit);
        if (response.status < 100 || response.status > 599) __builtin_trap();
        if (response.body.size() > bytes.size()) __builtin_trap();
        for (const auto& [name, value] : response.headers) {
            for (char c : name)
                if (c >= 'A' && c <= 'Z') __builtin_trap();
            if (!value.empty() &&
                (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
                __builtin_trap();
        }
    } catch (const DevWatchHTTPFailure& failure) {
        if (failure.kind() != DevWatchHTTPFailure::Case::malformed &&
            failure.kind() != DevWatchHTTPFailure::Case::tooLarge)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkResponse(bytes, 1 << 20);
    // A tight limit, so the limit checks run as well.
    checkResponse(bytes, static_cast<std::int64_t>(size / 2));
    // The chunked decoder on its own, with a limit that its output must respect.
    for (const std::int64_t limit : {std::int64_t{1} << 20, static_cast<std::int64_t>(size / 3)}) {
        try {
            const auto body = DevWatchHTTP::dechunk(bytes, limit);
            if (static_cast<std::int64_t>(body.size()) > limit || body.size() > size) __builtin_trap();
        } catch (const DevWatchHTTPFailure& failure) {
            if (failure.kind() != DevWatchHTTPFailure::Case::malformed) __builtin_trap();
        }
    }
    return 0;
}
