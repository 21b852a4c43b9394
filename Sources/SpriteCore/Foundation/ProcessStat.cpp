#include "Foundation/ProcessStat.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillabode {

namespace {

template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end || text.empty()) return std::nullopt;
    return value;
}

/// Splits at runs of spaces, tabs and line feeds.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        const auto start = i;
        while (i < line.size() && !blank(line[i]))
            ++i;
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

} // namespace

std::optional<ProcessStat> ProcessStat::parse(std::string_view text) {
    // "pid (comm) state ppid ...": the name may hold anything, ")" too, so it ends at the last ")".
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const auto rest = fields(text.substr(close + 1));
    // rest[0] is field 3 (state), then ppid, pgrp, session and tty_nr; utime and stime are fields 14 and 15,
    // starttime field 22.
    if (rest.size() < 20 || rest[0].size() != 1) return std::nullopt;
    const auto parent = number<std::int64_t>(rest[1]);
    const auto tty = number<std::int64_t>(rest[4]);
    const auto user = number<std::uint64_t>(rest[11]);
    const auto system = number<std::uint64_t>(rest[12]);
    const auto start = number<std::uint64_t>(rest[19]);
    if (!parent || !tty || !user || !system || !start) return std::nullopt;
    // Field 9, the task's flags; PF_KTHREAD is 0x00200000.
    const auto flags = number<std::uint32_t>(rest[6]);
    ProcessStat stat;
    stat.name = std::string(text.substr(open + 1, close - open - 1));
    stat.state = rest[0][0];
    stat.parent = *parent;
    stat.ttyNumber = *tty;
    stat.userTicks = *user;
    stat.systemTicks = *system;
    stat.startTicks = *start;
    stat.kernelThread = flags && (*flags & 0x00200000U) != 0;
    return stat;
}

std::optional<ProcessStat> ProcessStat::read(long pid) {
    if (pid <= 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The line is a few hundred bytes: the name is at most 15 of them, the rest are numbers.
    std::array<char, 4096> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return parse(std::string_view(buffer.data(), size));
}

} // namespace quillabode
