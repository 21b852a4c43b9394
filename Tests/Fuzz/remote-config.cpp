// The signed configuration's payload, its cache file and its signature body: a payload that decodes
// writes back to a document that decodes to the same configuration, and every launch it keeps has a
// page address.
#include "Foundation/Json.hpp"
#include "Remote/AppVersion.hpp"
#include "Remote/ControlClient.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/RemoteConfig.hpp"
#include "Remote/SignedDocument.hpp"
#include "Remote/WebAddress.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // A refused payload ends only this block; the same bytes still go on to the version,
        // address, signature and document readers below.
        const auto config = RemoteConfig::decode(text);
        for (const auto& launch : config.launches)
            if (!launch.pageURL()) std::abort();
        auto back = RemoteConfig::decode(config.toJson().dump());
        if (config.issued.has_value() != back.issued.has_value()) std::abort();
        if (config.issued) {
            const double a = config.issued->secondsSinceReferenceDate;
            const double b = back.issued->secondsSinceReferenceDate;
            // The written date may not give back the same double, so a relative error of one part
            // in a million is allowed: about 700 seconds at 700,000,000. The negated test also
            // aborts when the difference is NaN, which a plain greater-than would let through.
            if (!(std::fabs(a - b) <= 1e-6 * std::fmax(1.0, std::fabs(a)))) std::abort();
            // With the date already checked, copying it over lets the exact comparison below cover
            // the other fields without failing on rounding.
            back.issued = config.issued;
        }
        if (!(back == config)) std::abort();
        (void)config.requiresUpdate(text);
        (void)config.pauseMessage(text);
    } catch (const ControlFailure&) {
    }
    if (const auto version = AppVersion::parse(text)) {
        for (const auto part : version->parts)
            if (part < 0) std::abort();
    }
    (void)WebAddress::https(text);
    (void)ControlClient::decodeSignature(text);
    if (const auto json = parseJson(text)) {
        if (const auto document = SignedDocument::fromJson(*json)) {
            // Only a document that could be read has to survive its own toJson; bytes that give
            // none are no failure.
            const auto again = SignedDocument::fromJson(document->toJson());
            if (!again || !(*again == *document)) std::abort();
            (void)document->verifies(std::string(32, '\0'));
        }
    }
    return 0;
}
