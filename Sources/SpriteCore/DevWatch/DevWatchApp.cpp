/*
 * Picks the running applications a user may be shown and decides when a polite quit may turn into
 * a forced one. The listing first drops unwanted entries, then sorts what is left with an ICU
 * collator. The quit check holds no state of its own: it compares the record stored with the
 * request against a freshly taken one.
 */
#include "DevWatch/DevWatchApp.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace quillabode {

std::vector<DevWatchApp> DevWatchApp::filtered(const std::vector<DevWatchApp>& apps, std::uint32_t currentUID,
                                               std::int32_t selfPID,
                                               const std::optional<std::string>& selfBundleIdentifier) {
    std::vector<DevWatchApp> kept;
    // The superuser gets an empty list, whatever is running.
    if (currentUID == 0) return kept;
    for (const auto& app : apps) {
        if (!app.regular || app.terminated) continue;
        if (app.identity.uid != currentUID) continue;
        if (app.identity.pid < 100 || app.identity.pid == selfPID) continue;
        if (app.identity.startedAtMicroseconds == 0 || app.bundlePath.empty()) continue;
        if (app.bundleIdentifier) {
            const auto& id = *app.bundleIdentifier;
            if (id == "com.apple.finder" || id == ownIdentifier || id == ownDevelopmentIdentifier) continue;
            if (selfBundleIdentifier && id == *selfBundleIdentifier) continue;
        }
        // Of entries with the same identity only the first is kept, so input order decides whose
        // name and bundle are shown.
        if (std::any_of(kept.begin(), kept.end(), [&](const DevWatchApp& k) { return k.identity == app.identity; }))
            continue;
        kept.push_back(app);
    }

    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's collation puts every capital before every small letter; without a real
    // locale, the root order compares case-insensitively as asked.
    auto locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // Secondary strength ignores case but still tells accents apart, so "Mail" equals "mail" while
    // "café" differs from "cafe".
    if (U_SUCCESS(status)) collator->setStrength(icu::Collator::SECONDARY);
    const auto compareNames = [&](const std::string& a, const std::string& b) -> int {
        // Without a working collator names are ordered by bytes, so the list is still sorted, only
        // case-sensitively.
        if (!U_SUCCESS(status) || !collator) return a.compare(b);
        UErrorCode compareStatus = U_ZERO_ERROR;
        const auto order =
            collator->compare(icu::UnicodeString::fromUTF8(a), icu::UnicodeString::fromUTF8(b), compareStatus);
        return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const DevWatchApp& a, const DevWatchApp& b) {
        const int order = compareNames(a.name, b.name);
        return order != 0 ? order < 0 : a.identity.pid < b.identity.pid;
    });
    return kept;
}

bool DevWatchAppQuitAttempt::canForce(const std::optional<DevWatchApp>& freshApp, double at) const {
    if (!freshApp) return false;
    const auto& fresh = *freshApp;
    // Any difference in these fields refuses, because the pid may by now belong to something else.
    if (!(fresh.identity == app.identity) || fresh.name != app.name || fresh.bundleIdentifier != app.bundleIdentifier ||
        fresh.bundlePath != app.bundlePath || fresh.regular != app.regular)
        return false;
    if (app.terminated || fresh.terminated) return false;
    // An infinite `at` would otherwise pass the comparison below.
    if (!std::isfinite(at) || !std::isfinite(requestedAt)) return false;
    // Asked at 100 s, this refuses at 102.9 s and allows from 103 s on.
    return at - requestedAt >= 3;
}

} // namespace quillabode
