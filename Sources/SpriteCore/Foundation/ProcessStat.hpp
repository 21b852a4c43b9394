#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// A process's line of /proc/<pid>/stat. The command name is whatever the program chose (up to 15 bytes,
/// spaces, parentheses and line breaks included), so the fields are counted from the last ")".
struct ProcessStat {
    std::string name;
    char state = '?';
    std::int64_t parent = 0;
    /// The controlling terminal in the kernel's encoding of tty_nr; 0 for none.
    std::int64_t ttyNumber = 0;
    /// Clock ticks.
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    /// Clock ticks after boot.
    std::uint64_t startTicks = 0;
    /// A thread of the kernel (flag PF_KTHREAD).
    bool kernelThread = false;
    bool operator==(const ProcessStat&) const = default;

    /// Any bytes; none unless the line has a name in parentheses and every field up to the start time.
    static std::optional<ProcessStat> parse(std::string_view text);
    /// The process's line read now; none when it is gone or its line cannot be read.
    static std::optional<ProcessStat> read(long pid);
};

} // namespace quillabode
