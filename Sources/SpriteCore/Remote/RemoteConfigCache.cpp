/*
 * Keeps the last signed configuration on disk and tells when it is due for another fetch. save
 * writes the signed document and the fetch time as one JSON object, and load accepts that object
 * only if the signature still verifies with the caller's key. verified runs the verification again
 * on each call and leaves a failure to its caller.
 */
#include "Remote/RemoteConfigCache.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/RemoteConfig.hpp"

#include <cstddef>

namespace quillabode {

namespace {

constexpr double staleAfter = 6 * 60 * 60;
/// Far above any document the fetch accepts; a larger file is not ours.
constexpr std::size_t largestCacheFile = 4 * 1024 * 1024;

} // namespace

bool RemoteConfigCache::needsRefresh(Date at) const {
    const double age = at - fetchedAt;
    // The negated less-than makes a NaN age count as stale, as does an age of exactly 21600
    // seconds. A fetch time later than now gives a negative age, which only the second test
    // catches.
    return !(age < staleAfter) || at < fetchedAt;
}

std::optional<RemoteConfigCache> RemoteConfigCache::load(const std::filesystem::path& from,
                                                         std::string_view publicKey) {
    std::error_code error;
    const auto bytes = readWholeFile(from, error, largestCacheFile);
    if (!bytes) return std::nullopt;
    const auto json = parseJson(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    const auto document = json->find("document");
    const auto fetchedAt = json->find("fetchedAt");
    if (document == json->end() || fetchedAt == json->end()) return std::nullopt;
    auto signedDocument = SignedDocument::fromJson(*document);
    const auto seconds = json_read::number(*fetchedAt);
    if (!signedDocument || !seconds) return std::nullopt;
    RemoteConfigCache cache{std::move(*signedDocument), Date{*seconds}};
    // The parsed configuration is dropped; here it matters only whether verify throws.
    try {
        (void)RemoteConfig::verify(cache.document, publicKey);
    } catch (const ControlFailure&) {
        return std::nullopt;
    }
    return cache;
}

void RemoteConfigCache::save(const std::filesystem::path& to) const {
    const Json json{{"document", document.toJson()}, {"fetchedAt", fetchedAt.secondsSinceReferenceDate}};
    // Its folders are the application's private ones.
    writeFileAtomically(to, encodeJson(json, JsonStyle::compact), {.folderMode = 0700});
}

RemoteConfig RemoteConfigCache::verified(std::string_view publicKey) const {
    return RemoteConfig::verify(document, publicKey);
}

std::filesystem::path RemoteConfigCache::location(const std::filesystem::path& applicationSupport) {
    return applicationSupport / "Quillabode" / "control" / "config-cache.json";
}

} // namespace quillabode
