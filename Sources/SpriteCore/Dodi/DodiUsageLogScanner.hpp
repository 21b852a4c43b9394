#pragma once

#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiSourceState.hpp"
#include "Dodi/DodiUsageJSON.hpp"
#include "Dodi/DodiUsageLogDiscovery.hpp"
#include "Dodi/DodiUsageState.hpp"
#include "Foundation/Date.hpp"

#include <cstdint>

namespace quillabode {

/// Reads the new lines of one log file from where its cursor stands and takes their usage into the state:
/// records from Claude Code's lines, the latest rate-limit figures from Codex's.
class DodiUsageLogScanner {
public:
    struct ScanResult {
        DodiSourceState state = DodiSourceState::ready;
        bool hasMore = false;
    };

    /// Reads at most `budget` bytes of `file`, and lowers the budget by what it read. `known` is the file's
    /// cursor when the caller found it already; a cursor made here is marked seen by `generation`.
    ScanResult scan(DodiUsageState& state, const DodiUsageLogDiscovery::LogFile& file, DodiUsageState::Cursor* known,
                    DodiProvider provider, Date now, std::int64_t& budget, std::uint64_t generation);

    /// How many log files were opened since the scanner was made.
    std::uint64_t openCount() const { return openCount_; }
    /// How many log bytes were read since the scanner was made.
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    /// Takes one complete line's values, which began at `offset` of the file; `path` is the file's place in
    /// the state's path table.
    void consume(DodiUsageState& state, const DodiUsageJSON::Values& values, DodiProvider provider,
                 const DodiUsageLogDiscovery::LogFile& file, std::uint32_t path, std::uint64_t offset, Date now);
    /// The record key of a message identifier; the agents write a reply's lines one after another, so the
    /// last one is kept.
    const DodiUsageState::RecordKey& messageKey(const std::string& id);

    std::uint64_t openCount_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::string lastMessageID_;
    DodiUsageState::RecordKey lastMessageKey_{};
    std::string keyText_;
};

} // namespace quillabode
