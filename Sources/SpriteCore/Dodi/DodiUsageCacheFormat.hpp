#pragma once

#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiUsageState.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The text of the usage cache file: one compact JSON object of the cursors, records, hours and Codex figures.
namespace quillabode::DodiUsageCacheFormat {

inline constexpr int version = 2;

/// What a cache file holds, checked and ready to be taken.
struct Contents {
    struct Record {
        DodiUsageState::RecordKey key;
        std::string path;
        DodiUsageState::UsageRecord record;
    };
    std::unordered_map<std::string, DodiUsageState::Cursor> cursors;
    std::vector<Record> records;
    std::vector<std::pair<std::string, std::set<std::int64_t>>> historicalHours;
    /// Present only with Codex figures.
    std::optional<DodiCodexUsage> codex;
    std::optional<std::string> codexPath;
};

/// The contents of a cache file, or none when a value it needs is missing or any value is invalid: a cache
/// is taken whole or not at all.
std::optional<Contents> decode(std::string_view text);
/// Takes decoded contents into `state`, which is empty.
void adopt(Contents contents, DodiUsageState& state);
/// The text of a cache file that holds `state`, or none when a value cannot be written.
std::optional<std::string> encode(const DodiUsageState& state);

} // namespace quillabode::DodiUsageCacheFormat
