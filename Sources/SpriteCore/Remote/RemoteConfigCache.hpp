#pragma once

#include "Foundation/Date.hpp"
#include "Remote/SignedDocument.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillabode {

struct RemoteConfig;

/// The last verified document as fetched, with the moment its fetch began. The file keeps the signed
/// bytes, so the signature is checked again at every start.
struct RemoteConfigCache {
    SignedDocument document;
    Date fetchedAt;

    /// Six hours or more after the fetch, or a clock set back before it.
    bool needsRefresh(Date at) const;

    /// None for a missing, unreadable or malformed file, or one that no longer verifies with the key;
    /// the file is left as it is.
    static std::optional<RemoteConfigCache> load(const std::filesystem::path& from, std::string_view publicKey);
    /// Compact JSON, written atomically; folders made as needed. Throws FileError.
    void save(const std::filesystem::path& to) const;

    RemoteConfig verified(std::string_view publicKey) const;

    /// "Quillabode/control/config-cache.json" in the application-support folder.
    static std::filesystem::path location(const std::filesystem::path& applicationSupport);

    bool operator==(const RemoteConfigCache&) const = default;
};

} // namespace quillabode
