/*
 * Parses lines in the format of Linux's /proc/<pid>/stat and compares the result with the expected
 * fields, or with nothing where the text is malformed. The table covers awkward process names and
 * damaged lines; the second test reads the running test process and IDs that have no process.
 */
#include "Foundation/ProcessStat.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillabode;

namespace {

// Varies the name and fields 4 (parent), 7 (terminal) and 22 (start time); the rest stay fixed.
std::string statLine(const std::string& name, const char* parent = "812", const char* tty = "34817",
                     const char* start = "123456") {
    return "4321 (" + name + ") S " + parent + " 4321 4321 " + tty + " 4321 4194560 1000 0 0 0 250 50 0 0 20 0 1 0 " +
           start + " 10000000 500 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

ProcessStat expected(const std::string& name, std::int64_t parent = 812, std::int64_t tty = 34817,
                     std::uint64_t start = 123456) {
    // 250 and 50 repeat the fixed fields 14 and 15 of statLine, so the two helpers must change
    // together.
    return ProcessStat{name, 'S', parent, tty, 250, 50, start, false};
}

} // namespace

TEST(ProcessStat, ReadsTheFieldsAfterTheWholeName) {
    // Names with parentheses show why the name must end at the last one: stopping at the first in
    // "a) S 1 2" would give parent 1 instead of 812.
    struct Row {
        const char* what;
        std::string text;
        std::optional<ProcessStat> stat;
    } const rows[] = {
        {"plain", statLine("bash"), expected("bash")},
        {"spaces", statLine("Web Content"), expected("Web Content")},
        {"a closing parenthesis inside", statLine("a) S 1 2"), expected("a) S 1 2")},
        {"parentheses and spaces", statLine("a ) (b) c)"), expected("a ) (b) c)")},
        {"a name that is only parentheses", statLine(")("), expected(")(")},
        {"ends in a parenthesis and a space", statLine("x) "), expected("x) ")},
        {"a line break inside", statLine("a\nb"), expected("a\nb")},
        {"an empty name", statLine(""), expected("")},
        {"no terminal, parent 0", statLine("init", "0", "0"), expected("init", 0, 0)},
        {"a terminal number past 31 bits", statLine("sh", "1", "-1048320"), expected("sh", 1, -1048320)},
        {"no line feed at the end", statLine("bash").substr(0, statLine("bash").size() - 1), expected("bash")},
        {"a word for the parent", statLine("x", "one"), std::nullopt},
        {"a word for the terminal", statLine("x", "1", "pts/3"), std::nullopt},
        {"a negative start time", statLine("x", "1", "0", "-5"), std::nullopt},
        {"cut short before the start time", "4321 (bash) S 812 4321 4321 34817 4321 4194560 1000 0 0 0 250 50",
         std::nullopt},
        {"no parentheses", "4321 bash S 812 4321 4321 34817", std::nullopt},
        {"a parenthesis the wrong way round", ")4321 (bash S 812", std::nullopt},
        {"two letters for the state", "4321 (x) SS 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ProcessStat::parse(row.text), row.stat) << row.what;
}

TEST(ProcessStat, ReadsARunningProcess) {
    const auto own = ProcessStat::read(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->parent, ::getppid());
    // A process reading its own entry is running at that moment.
    EXPECT_EQ(own->state, 'R');
    // The kernel cuts names to 15 characters, so the expected name comes from the kernel as well.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(own->name, name);
    EXPECT_GT(own->startTicks, 0u);

    // Above 4194304, the highest limit Linux allows for process IDs.
    EXPECT_FALSE(ProcessStat::read(999'999'999));
    EXPECT_FALSE(ProcessStat::read(0));
    EXPECT_FALSE(ProcessStat::read(-1));
}
