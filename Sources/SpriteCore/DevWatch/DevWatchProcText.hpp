#pragma once

#include "DevWatch/DevWatchCPUCalculator.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Parsers of the kernel's /proc text. The text comes from other processes (a command name is
/// whatever a program chose), so every parser takes any bytes and answers none when in doubt.
namespace DevWatchProcText {

/// What the watch needs of /proc/<pid>/stat.
struct Stat {
    /// The command name, at most 15 bytes; it may hold spaces and ")".
    std::string comm;
    char state = '?';
    /// Clock ticks.
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    /// Clock ticks after boot.
    std::uint64_t startTicks = 0;
    /// A thread of the kernel (flag PF_KTHREAD): it has no descriptors of its own.
    bool kernelThread = false;
    bool operator==(const Stat&) const = default;
};
std::optional<Stat> parseStat(std::string_view text);

/// The real and effective user ids of /proc/<pid>/status ("Uid:" line).
struct UserIDs {
    std::uint32_t real = 0;
    std::uint32_t effective = 0;
    bool operator==(const UserIDs&) const = default;
};
std::optional<UserIDs> parseStatusUserIDs(std::string_view text);

/// A listening TCP socket of /proc/net/tcp or tcp6: state 0A with a local port other than 0.
struct ListeningSocket {
    std::uint64_t inode = 0;
    std::uint16_t port = 0;
    bool operator==(const ListeningSocket&) const = default;
};
/// Malformed rows are skipped.
std::vector<ListeningSocket> parseListeningSockets(std::string_view text);

/// How one datagram of the kernel's socket diagnostics (a netlink dump of TCP sockets) ended.
enum class DiagnosticsReply { more, done, failed };
/// Appends the listeners of one reply datagram (state listen, port and inode other than 0). An error
/// message, an interrupted dump or a malformed message is `failed`; the end of the dump is `done`.
DiagnosticsReply parseSocketDiagnostics(std::string_view datagram, std::vector<ListeningSocket>& sockets);

/// The first "cpu" line of /proc/stat: user, nice, system, irq, softirq and steal are active; idle
/// and iowait are idle (as `top` counts them).
std::optional<DevWatchSystemCPUSample> parseSystemTicks(std::string_view text);
/// The "btime" line of /proc/stat: the boot time in seconds since 1970.
std::optional<std::uint64_t> parseBootTime(std::string_view text);
/// The inode of a descriptor link "socket:[12345]".
std::optional<std::uint64_t> socketInode(std::string_view link);
/// The first arguments of /proc/<pid>/cmdline (NUL-separated, the program first), at most `limit`;
/// none when there is none (a kernel thread, or an empty block).
std::optional<std::vector<std::string>> parseArguments(std::string_view cmdline, std::size_t limit = 8);

} // namespace DevWatchProcText

} // namespace quillabode
