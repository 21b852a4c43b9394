/*
 * Feeds the /proc and socket-diagnostics parsers fixed text and hand-built netlink messages, so
 * the outcome does not depend on the machine. The helpers build well-formed input in which a test
 * changes one part, and the expected values show how damage is handled. Single records come back
 * as nullopt when a needed part is missing or unreadable, while the socket tables drop the bad row
 * and keep the rest. The diagnostics parser adds sockets to the caller's vector and returns
 * whether the dump continues, is complete or has failed.
 */
#include "DevWatch/DevWatchProcText.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>

using namespace quillabode;
using namespace DevWatchProcText;

namespace {

// The numbers are passed as text so that a test can put in words, negative values or values too
// large. The defaults make a valid line.
std::string statLine(const std::string& comm, char state = 'S', const char* user = "250", const char* system = "50",
                     const char* start = "123456", const char* flags = "4194560") {
    // The name goes in unescaped, just as the kernel writes it. Counting it as field 2, the user
    // and system ticks are fields 14 and 15 and the start time is field 22.
    return "4321 (" + comm + ") " + state + " 1 4321 4321 0 -1 " + flags + " 1000 0 0 0 " + user + " " + system +
           " 0 0 20 0 1 0 " + start + " 10000000 500 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

/// One netlink message of the kernel's socket diagnostics, as the kernel lays it out.
std::string diagnosticsMessage(std::uint8_t state, std::uint16_t port, std::uint32_t inode,
                               std::uint16_t type = SOCK_DIAG_BY_FAMILY, std::uint16_t flags = NLM_F_MULTI) {
    nlmsghdr header{};
    inet_diag_msg message{};
    // The header states its length without the final padding, while the buffer below includes it,
    // so that messages can be joined end to end with each header at an aligned offset.
    header.nlmsg_len = NLMSG_LENGTH(sizeof message);
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    message.idiag_family = AF_INET;
    message.idiag_state = state;
    // The port is in network byte order, unlike the inode, so the parser has to convert it back.
    message.id.idiag_sport = htons(port);
    message.idiag_inode = inode;
    std::string bytes(NLMSG_SPACE(sizeof message), '\0');
    // Copying bytes avoids treating the string's storage as a struct it may not be aligned for.
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, &message, sizeof message);
    return bytes;
}

// The payload is an int left at zero. The same message with type NLMSG_ERROR is still expected to
// count as a failure.
std::string diagnosticsEnd(std::uint16_t type = NLMSG_DONE) {
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(sizeof(int));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    std::string bytes(NLMSG_SPACE(sizeof(int)), '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

} // namespace

TEST(DevWatchProcText, StatKeepsTheWholeCommandName) {
    struct Row {
        const char* what;
        std::string text;
        // nullopt means that the whole line is refused. A bad tick count does that, but unreadable
        // flags only leave the last member false, the one that is true for the kernel thread.
        // 18446744073709551616 is one more than 64 bits can hold, and the row cut short has both
        // tick counts but ends before the start time.
        std::optional<Stat> stat;
    } const rows[] = {
        {"plain", statLine("node"), Stat{"node", 'S', 250, 50, 123456}},
        {"spaces and parentheses", statLine("a ) (b) c)"), Stat{"a ) (b) c)", 'S', 250, 50, 123456}},
        {"an empty name", statLine(""), Stat{"", 'S', 250, 50, 123456}},
        {"a zombie", statLine("gone", 'Z'), Stat{"gone", 'Z', 250, 50, 123456}},
        {"a kernel thread", statLine("kworker/0:1", 'I', "0", "7", "12", "69238880"),
         Stat{"kworker/0:1", 'I', 0, 7, 12, true}},
        {"flags that are not a number", statLine("x", 'S', "1", "2", "3", "many"), Stat{"x", 'S', 1, 2, 3, false}},
        {"a name with a line break", statLine("a\nb"), Stat{"a\nb", 'S', 250, 50, 123456}},
        {"cut short", "4321 (node) S 1 4321 4321 0 -1 4194560 1000 0 0 0 250 50", std::nullopt},
        {"no parentheses", "4321 node S 1", std::nullopt},
        {"a word for a number", statLine("x", 'S', "lots"), std::nullopt},
        {"a negative number", statLine("x", 'S', "-1"), std::nullopt},
        {"a number too large", statLine("x", 'S', "18446744073709551616"), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseStat(row.text), row.stat) << row.what;
}

TEST(DevWatchProcText, StatusUserIDs) {
    // The first two numbers of the Uid line are kept, the real and the effective id. The other
    // lines must not be mistaken for it, not even Gid, which has the same layout.
    EXPECT_EQ(parseStatusUserIDs("Name:\tx\nUmask:\t0022\nUid:\t1000\t1001\t1002\t1003\nGid:\t5\t5\t5\t5\n"),
              (UserIDs{1000, 1001}));
    EXPECT_EQ(parseStatusUserIDs("Name:\tx\nGid:\t5\t5\t5\t5\n"), std::nullopt);
    // One id is not enough, as the effective one is missing.
    EXPECT_EQ(parseStatusUserIDs("Uid:\t1000\n"), std::nullopt);
    EXPECT_EQ(parseStatusUserIDs("Uid:\t-1\t1000\t1\t1\n"), std::nullopt);
    // 4294967296 is 2^32, one past the largest 32-bit id; cutting it down would turn it into 0,
    // which is root.
    EXPECT_EQ(parseStatusUserIDs("Uid:\t4294967296\t0\t0\t0\n"), std::nullopt);
}

TEST(DevWatchProcText, ListeningSocketsOfTheTcpTables) {
    // Ports are hexadecimal, so 0BB8 is 3000 and 1F90 is 8080, and state 0A means listening. Rows
    // 0 and 1 count. Row 2 is a connection on the same port, row 3 has port 0, row 4 a port that
    // is not hexadecimal, row 5 ends before the inode, and row 6 has inode 0.
    const char* v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41001 1 0 100 0 0 "
        "10 0\n"
        "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41002 1 0 100 0 0 "
        "10 0\n"
        "   2: 0100007F:0BB8 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 41003 1 0 20 4 30 "
        "10 -1\n"
        "   3: 0100007F:0000 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41004 1 0 100 0 0 "
        "10 0\n"
        "   4: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41005 1 0 100 0 0 "
        "10 0\n"
        "   5: 0100007F:1234 00000000:0000 0A\n"
        "   6: 0100007F:1235 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 0 1 0 100 0 0 10 "
        "0\n";
    EXPECT_EQ(parseListeningSockets(v4), (std::vector<ListeningSocket>{{41001, 3000}, {41002, 8080}}));
    // The v6 address is four times as long, so the port has to be found by its colon and not by a
    // fixed column.
    const char* v6 = "  sl  local_address                         remote_address                        st tx_queue "
                     "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                     "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A "
                     "00000000:00000000 00:00000000 00000000  1000        0 52001 1 0 100 0 0 10 0\n";
    EXPECT_EQ(parseListeningSockets(v6), (std::vector<ListeningSocket>{{52001, 3000}}));
    EXPECT_TRUE(parseListeningSockets("").empty());
    // The first line is taken as the header, even without a line break after it.
    EXPECT_TRUE(parseListeningSockets("header only").empty());
}

TEST(DevWatchProcText, ListeningSocketsOfTheKernelsSocketDiagnostics) {
    using Sockets = std::vector<ListeningSocket>;
    struct Row {
        const char* what;
        std::string datagram;
        DiagnosticsReply reply;
        Sockets sockets;
    };
    const std::string two = diagnosticsMessage(TCP_LISTEN, 3000, 41001) + diagnosticsMessage(TCP_LISTEN, 8080, 41002);
    // The bytes of a whole socket are present, but the header claims a payload of only 8. The
    // parser must go by the claimed length and refuse to read past it.
    std::string shortPayload = diagnosticsMessage(TCP_LISTEN, 3000, 41001);
    const nlmsghdr shortHeader{NLMSG_LENGTH(8), SOCK_DIAG_BY_FAMILY, NLM_F_MULTI, 0, 0};
    std::memcpy(shortPayload.data(), &shortHeader, sizeof shortHeader);
    // Claims one byte more than the datagram holds, the smallest overrun there can be.
    std::string tooLong = diagnosticsMessage(TCP_LISTEN, 3000, 41001);
    const nlmsghdr longHeader{static_cast<std::uint32_t>(tooLong.size() + 1), SOCK_DIAG_BY_FAMILY, 0, 0, 0};
    std::memcpy(tooLong.data(), &longHeader, sizeof longHeader);
    // In the row with the cut header, the first message is whole and only 4 bytes of the next
    // follow. Its socket stays in the vector although the reply is `failed`, so a caller has to
    // look at the reply before using what was collected. The all-zero header claims length 0,
    // which would never move a reader forward if it were accepted.
    const Row rows[] = {
        {"two listeners, more to come", two, DiagnosticsReply::more, {{41001, 3000}, {41002, 8080}}},
        {"the end of the dump", two + diagnosticsEnd(), DiagnosticsReply::done, {{41001, 3000}, {41002, 8080}}},
        {"connected, port 0 and inode 0 are not listeners",
         diagnosticsMessage(TCP_ESTABLISHED, 3000, 41003) + diagnosticsMessage(TCP_LISTEN, 0, 41004) +
             diagnosticsMessage(TCP_LISTEN, 3001, 0) + diagnosticsEnd(),
         DiagnosticsReply::done,
         {}},
        {"other message types are passed over",
         diagnosticsMessage(TCP_LISTEN, 3000, 41005, NLMSG_NOOP),
         DiagnosticsReply::more,
         {}},
        {"an error", diagnosticsEnd(NLMSG_ERROR), DiagnosticsReply::failed, {}},
        {"an interrupted dump",
         diagnosticsMessage(TCP_LISTEN, 3000, 41006, SOCK_DIAG_BY_FAMILY, NLM_F_DUMP_INTR),
         DiagnosticsReply::failed,
         {}},
        {"a cut header", two.substr(0, two.size() / 2 + 4), DiagnosticsReply::failed, {{41001, 3000}}},
        {"a length past the datagram", tooLong, DiagnosticsReply::failed, {}},
        {"a payload too short for a socket", shortPayload, DiagnosticsReply::failed, {}},
        {"a length below the header", std::string(NLMSG_HDRLEN, '\0'), DiagnosticsReply::failed, {}},
        {"nothing", "", DiagnosticsReply::more, {}},
    };
    for (const auto& row : rows) {
        // A fresh vector for each row, because the parser appends and results would otherwise
        // carry over.
        Sockets sockets;
        EXPECT_EQ(parseSocketDiagnostics(row.datagram, sockets), row.reply) << row.what;
        EXPECT_EQ(sockets, row.sockets) << row.what;
    }
}

TEST(DevWatchProcText, MachineTicksAndBootTime) {
    const char* stat = "cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2\nbtime 1700000000\n";
    // Idle time is the fourth and fifth numbers together, 400 + 50, and the other six add up to
    // 171 active ticks.
    EXPECT_EQ(parseSystemTicks(stat), (DevWatchSystemCPUSample{100 + 20 + 30 + 6 + 7 + 8, 400 + 50}));
    EXPECT_EQ(parseSystemTicks("cpu  100 20 30 400\n"), std::nullopt);
    // Five numbers are enough, and the absent ones count as zero: 100 + 20 + 30 = 150. With only
    // four, as above, the line is refused.
    EXPECT_EQ(parseSystemTicks("cpu  100 20 30 400 50\n"), (DevWatchSystemCPUSample{150, 450}));
    EXPECT_EQ(parseSystemTicks("cpu  100 x 30 400 50\n"), std::nullopt);
    EXPECT_EQ(parseSystemTicks("cpu  18446744073709551615 1 0 0 0\n"), std::nullopt) << "a sum past 64 bits";
    // The line of a single core must not be taken for the machine's total, although it begins with
    // the same letters.
    EXPECT_EQ(parseSystemTicks("cpu0 1 2 3 4 5\n"), std::nullopt);
    EXPECT_EQ(parseBootTime(stat), 1700000000u);
    EXPECT_EQ(parseBootTime("btime\n"), std::nullopt);
    // Digits followed by anything else are refused, not read as 12.
    EXPECT_EQ(parseBootTime("btime 12x\n"), std::nullopt);
}

TEST(DevWatchProcText, SocketLinks) {
    EXPECT_EQ(socketInode("socket:[41001]"), 41001u);
    EXPECT_EQ(socketInode("pipe:[41001]"), std::nullopt);
    // Both the number and the closing bracket are required, so a link that was cut off does not
    // yield a shortened inode.
    EXPECT_EQ(socketInode("socket:[]"), std::nullopt);
    EXPECT_EQ(socketInode("socket:[12"), std::nullopt);
    EXPECT_EQ(socketInode("/dev/null"), std::nullopt);
}

TEST(DevWatchProcText, ArgumentsStopAtEightAndKeepEmptyOnes) {
    using namespace std::string_literals;
    using Strings = std::vector<std::string>;
    // A zero byte ends each argument. The `s` suffix keeps those bytes in the string; a plain
    // literal would stop at the first one.
    EXPECT_EQ(parseArguments("node\0server.js\0"s), (Strings{"node", "server.js"}));
    // Two zero bytes in a row are an empty argument, which is kept so that the later ones hold
    // their positions.
    EXPECT_EQ(parseArguments("node\0\0--port\0"s), (Strings{"node", "", "--port"}));
    EXPECT_EQ(parseArguments("single title with spaces"s), (Strings{"single title with spaces"}));
    EXPECT_EQ(parseArguments(""), std::nullopt);
    // Nine arguments go in and the ninth is dropped. The zero bytes are written with three octal
    // digits so that the digit after each is not read as part of the escape.
    EXPECT_EQ(parseArguments("1\0002\0003\0004\0005\0006\0007\0008\0009\0"s)->size(), 8u);
}
