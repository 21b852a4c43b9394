#include "DevWatch/DevWatchProcText.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace DevWatchProcText;

namespace {

std::string statLine(const std::string& comm, char state = 'S', const char* user = "250", const char* system = "50",
                     const char* start = "123456") {
    return "4321 (" + comm + ") " + state + " 1 4321 4321 0 -1 4194560 1000 0 0 0 " + user + " " + system +
           " 0 0 20 0 1 0 " + start + " 10000000 500 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

} // namespace

TEST(DevWatchProcText, StatKeepsTheWholeCommandName) {
    struct Row {
        const char* what;
        std::string text;
        std::optional<Stat> stat;
    } const rows[] = {
        {"plain", statLine("node"), Stat{"node", 'S', 250, 50, 123456}},
        {"spaces and parentheses", statLine("a ) (b) c)"), Stat{"a ) (b) c)", 'S', 250, 50, 123456}},
        {"an empty name", statLine(""), Stat{"", 'S', 250, 50, 123456}},
        {"a zombie", statLine("gone", 'Z'), Stat{"gone", 'Z', 250, 50, 123456}},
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
    EXPECT_EQ(parseStatusUserIDs("Name:\tx\nUmask:\t0022\nUid:\t1000\t1001\t1002\t1003\nGid:\t5\t5\t5\t5\n"),
              (UserIDs{1000, 1001}));
    EXPECT_EQ(parseStatusUserIDs("Name:\tx\nGid:\t5\t5\t5\t5\n"), std::nullopt);
    EXPECT_EQ(parseStatusUserIDs("Uid:\t1000\n"), std::nullopt);
    EXPECT_EQ(parseStatusUserIDs("Uid:\t-1\t1000\t1\t1\n"), std::nullopt);
    EXPECT_EQ(parseStatusUserIDs("Uid:\t4294967296\t0\t0\t0\n"), std::nullopt);
}

TEST(DevWatchProcText, ListeningSocketsOfTheTcpTables) {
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
    const char* v6 = "  sl  local_address                         remote_address                        st tx_queue "
                     "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                     "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A "
                     "00000000:00000000 00:00000000 00000000  1000        0 52001 1 0 100 0 0 10 0\n";
    EXPECT_EQ(parseListeningSockets(v6), (std::vector<ListeningSocket>{{52001, 3000}}));
    EXPECT_TRUE(parseListeningSockets("").empty());
    EXPECT_TRUE(parseListeningSockets("header only").empty());
}

TEST(DevWatchProcText, MachineTicksAndBootTime) {
    const char* stat = "cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2\nbtime 1700000000\n";
    EXPECT_EQ(parseSystemTicks(stat), (DevWatchSystemCPUSample{100 + 20 + 30 + 6 + 7 + 8, 400 + 50}));
    EXPECT_EQ(parseSystemTicks("cpu  100 20 30 400\n"), std::nullopt);
    EXPECT_EQ(parseSystemTicks("cpu  100 20 30 400 50\n"), (DevWatchSystemCPUSample{150, 450}));
    EXPECT_EQ(parseSystemTicks("cpu  100 x 30 400 50\n"), std::nullopt);
    EXPECT_EQ(parseSystemTicks("cpu  18446744073709551615 1 0 0 0\n"), std::nullopt) << "a sum past 64 bits";
    EXPECT_EQ(parseSystemTicks("cpu0 1 2 3 4 5\n"), std::nullopt);
    EXPECT_EQ(parseBootTime(stat), 1700000000u);
    EXPECT_EQ(parseBootTime("btime\n"), std::nullopt);
    EXPECT_EQ(parseBootTime("btime 12x\n"), std::nullopt);
}

TEST(DevWatchProcText, SocketLinks) {
    EXPECT_EQ(socketInode("socket:[41001]"), 41001u);
    EXPECT_EQ(socketInode("pipe:[41001]"), std::nullopt);
    EXPECT_EQ(socketInode("socket:[]"), std::nullopt);
    EXPECT_EQ(socketInode("socket:[12"), std::nullopt);
    EXPECT_EQ(socketInode("/dev/null"), std::nullopt);
}

TEST(DevWatchProcText, ArgumentsStopAtEightAndKeepEmptyOnes) {
    using namespace std::string_literals;
    using Strings = std::vector<std::string>;
    EXPECT_EQ(parseArguments("node\0server.js\0"s), (Strings{"node", "server.js"}));
    EXPECT_EQ(parseArguments("node\0\0--port\0"s), (Strings{"node", "", "--port"}));
    EXPECT_EQ(parseArguments("single title with spaces"s), (Strings{"single title with spaces"}));
    EXPECT_EQ(parseArguments(""), std::nullopt);
    EXPECT_EQ(parseArguments("1\0002\0003\0004\0005\0006\0007\0008\0009\0"s)->size(), 8u);
}
