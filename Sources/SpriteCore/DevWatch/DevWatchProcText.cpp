/*
 * Turns kernel text and netlink bytes about processes, sockets and CPU time into small typed
 * values. The functions keep no state and read nothing themselves; the caller passes the bytes in.
 * The line-based parsers share three helpers: forEachLine walks the lines until told to stop,
 * fields splits a line at blanks, and number converts one field strictly. Input that does not fit
 * ends as an empty optional, a skipped row or `failed`.
 */
#include "DevWatch/DevWatchProcText.hpp"

#include "Foundation/ProcessStat.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <limits>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>

namespace quillabode::DevWatchProcText {

namespace {

// Takes the whole text or nothing: "12a", " 12", an empty text and a value too large for T all
// give none. In base 16, "1F90" is 8080, while "1FFFF" does not fit a 16-bit port.
template <typename T> std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || rest != end || text.empty()) return std::nullopt;
    return value;
}

/// Splits at runs of spaces and tabs.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const auto start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Blanks at the end of a line leave start at the line's end; without this test they would
        // add an empty field.
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

/// Calls `each` with every line (without its line feed) until it returns false.
template <typename F> void forEachLine(std::string_view text, F each) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (!each(text.substr(start, end - start))) return;
        // Steps over the line feed. After a last line without one, start passes the size and the
        // loop ends.
        start = end + 1;
    }
}

} // namespace

std::optional<Stat> parseStat(std::string_view text) {
    const auto stat = ProcessStat::parse(text);
    if (!stat) return std::nullopt;
    return Stat{stat->name, stat->state, stat->userTicks, stat->systemTicks, stat->startTicks, stat->kernelThread};
}

std::optional<UserIDs> parseStatusUserIDs(std::string_view text) {
    std::optional<UserIDs> result;
    forEachLine(text, [&](std::string_view line) {
        if (!line.starts_with("Uid:")) return true;
        const auto values = fields(line.substr(4));
        if (values.size() >= 2) {
            const auto real = number<std::uint32_t>(values[0]);
            const auto effective = number<std::uint32_t>(values[1]);
            if (real && effective) result = UserIDs{*real, *effective};
        }
        // The first "Uid:" line settles the answer, so a malformed one gives none and later lines
        // are not tried.
        return false;
    });
    return result;
}

std::vector<ListeningSocket> parseListeningSockets(std::string_view text) {
    std::vector<ListeningSocket> sockets;
    bool header = true;
    forEachLine(text, [&](std::string_view line) {
        if (header) {
            header = false;
            return true;
        }
        // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
        const auto row = fields(line);
        if (row.size() < 10 || row[3] != "0A") return true;
        // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 8080.
        const auto colon = row[1].rfind(':');
        if (colon == std::string_view::npos) return true;
        const auto port = number<std::uint16_t>(row[1].substr(colon + 1), 16);
        const auto inode = number<std::uint64_t>(row[9]);
        if (port && *port != 0 && inode && *inode != 0) sockets.push_back({*inode, *port});
        return true;
    });
    return sockets;
}

DiagnosticsReply parseSocketDiagnostics(std::string_view datagram, std::vector<ListeningSocket>& sockets) {
    while (!datagram.empty()) {
        nlmsghdr header{};
        if (datagram.size() < sizeof header) return DiagnosticsReply::failed;
        // Copied out instead of cast, because the bytes of a view need not be aligned for the
        // struct.
        std::memcpy(&header, datagram.data(), sizeof header);
        // A length below the header size would make the subtraction further down wrap around, and
        // one above the datagram would read past its end.
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > datagram.size()) return DiagnosticsReply::failed;
        // A dump the kernel saw change under it may have skipped sockets.
        if (header.nlmsg_flags & NLM_F_DUMP_INTR) return DiagnosticsReply::failed;
        if (header.nlmsg_type == NLMSG_DONE) return DiagnosticsReply::done;
        if (header.nlmsg_type == NLMSG_ERROR) return DiagnosticsReply::failed;
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            inet_diag_msg message{};
            if (header.nlmsg_len - sizeof header < sizeof message) return DiagnosticsReply::failed;
            std::memcpy(&message, datagram.data() + sizeof header, sizeof message);
            const auto port = ntohs(message.id.idiag_sport);
            if (message.idiag_state == TCP_LISTEN && port != 0 && message.idiag_inode != 0)
                sockets.push_back({message.idiag_inode, port});
        }
        // Messages are padded to multiples of 4, so a length of 70 advances by 72. The last one
        // may lack its padding, and removing more than is left would be undefined, hence the cap.
        datagram.remove_prefix(std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size()));
    }
    // The datagram ran out without an end marker, so the dump continues in the next one.
    return DiagnosticsReply::more;
}

std::optional<DevWatchSystemCPUSample> parseSystemTicks(std::string_view text) {
    std::optional<DevWatchSystemCPUSample> result;
    forEachLine(text, [&](std::string_view line) {
        const auto row = fields(line);
        // The exact match passes over the per-core lines "cpu0", "cpu1" and so on.
        if (row.empty() || row[0] != "cpu") return true;
        // user nice system idle iowait irq softirq steal; older kernels stop after iowait or earlier.
        if (row.size() < 6) return false;
        std::uint64_t ticks[8] = {};
        // Columns that an older kernel lacks stay 0. Those after the eighth are guest times, which
        // the kernel already counts in user and nice.
        for (std::size_t i = 1; i < row.size() && i <= 8; ++i) {
            const auto value = number<std::uint64_t>(row[i]);
            if (!value) return false;
            ticks[i - 1] = *value;
        }
        const auto sum = [](std::initializer_list<std::uint64_t> values) -> std::optional<std::uint64_t> {
            std::uint64_t total = 0;
            for (auto value : values) {
                // Tested before the addition, since an unsigned sum would wrap silently.
                if (value > std::numeric_limits<std::uint64_t>::max() - total) return std::nullopt;
                total += value;
            }
            return total;
        };
        // "cpu 100 5 40 800 20 1 2 0" gives 148 active and 820 idle ticks.
        const auto active = sum({ticks[0], ticks[1], ticks[2], ticks[5], ticks[6], ticks[7]});
        const auto idle = sum({ticks[3], ticks[4]});
        if (active && idle) result = DevWatchSystemCPUSample{*active, *idle};
        return false;
    });
    return result;
}

std::optional<std::uint64_t> parseBootTime(std::string_view text) {
    std::optional<std::uint64_t> result;
    forEachLine(text, [&](std::string_view line) {
        const auto row = fields(line);
        if (row.size() == 2 && row[0] == "btime") {
            result = number<std::uint64_t>(row[1]);
            return false;
        }
        return true;
    });
    return result;
}

std::optional<std::uint64_t> socketInode(std::string_view link) {
    if (!link.starts_with("socket:[") || !link.ends_with(']')) return std::nullopt;
    // 8 is the length of "socket:[" and 9 adds the closing bracket. "socket:[]" leaves an empty
    // text, which number refuses.
    return number<std::uint64_t>(link.substr(8, link.size() - 9));
}

std::optional<std::vector<std::string>> parseArguments(std::string_view cmdline, std::size_t limit) {
    std::vector<std::string> arguments;
    std::size_t position = 0;
    while (position < cmdline.size() && arguments.size() < limit) {
        const std::size_t end = std::min(cmdline.find('\0', position), cmdline.size());
        // Empty arguments are kept, so later ones hold their position: "a", NUL, NUL, "b", NUL
        // gives "a", "" and "b". The final NUL adds nothing.
        arguments.emplace_back(cmdline.substr(position, end - position));
        position = end + 1;
    }
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

} // namespace quillabode::DevWatchProcText
