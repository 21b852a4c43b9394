// The developer watch's readers of /proc text, of the kernel's socket diagnostics and of installed
// applications' desktop files: text written by the kernel about other programs, whose command names
// those programs choose.

#include "DevWatch/DevWatchDesktopApps.hpp"
#include "DevWatch/DevWatchProcText.hpp"

#include <cstddef>
#include <cstdint>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <string_view>
#include <vector>

using namespace quillabode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto stat = DevWatchProcText::parseStat(text)) {
        // The name is the text between the first "(" and the last ")".
        if (stat->comm.size() + 2 > size || text.find(stat->comm) == std::string_view::npos) __builtin_trap();
    }
    DevWatchProcText::parseStatusUserIDs(text);
    for (const auto& socket : DevWatchProcText::parseListeningSockets(text))
        if (socket.port == 0 || socket.inode == 0) __builtin_trap();
    // Each socket takes a message of a header and a socket record at least.
    std::vector<DevWatchProcText::ListeningSocket> diagnosed;
    DevWatchProcText::parseSocketDiagnostics(text, diagnosed);
    if (diagnosed.size() > size / (sizeof(nlmsghdr) + sizeof(inet_diag_msg))) __builtin_trap();
    for (const auto& socket : diagnosed)
        if (socket.port == 0 || socket.inode == 0) __builtin_trap();
    if (const auto ticks = DevWatchProcText::parseSystemTicks(text)) (void)ticks;
    DevWatchProcText::parseBootTime(text);
    DevWatchProcText::socketInode(text);
    if (const auto arguments = DevWatchProcText::parseArguments(text)) {
        std::size_t total = 0;
        for (const auto& argument : *arguments)
            total += argument.size();
        if (arguments->empty() || arguments->size() > 8 || total > size) __builtin_trap();
    }
    if (const auto entry = DevWatchDesktopEntry::parse(text))
        if (entry->name.empty() || entry->program.empty()) __builtin_trap();
    return 0;
}
