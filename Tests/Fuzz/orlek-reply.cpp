// The brain's answer text: parsing never fails, and what it gives survives a JSON round trip.
#include "Orlek/Records.hpp"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reply reply = parseReply(text);
    // Every text in a reply is valid UTF-8, so encoding cannot throw.
    const std::string encoded = reply.toJson().dump();
    const auto again = Reply::fromJson(nlohmann::json::parse(encoded));
    if (!again || !(*again == reply)) std::abort();
    return 0;
}
