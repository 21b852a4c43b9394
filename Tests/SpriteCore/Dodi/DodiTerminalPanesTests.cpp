/*
 * Checks how the output of tmux and WezTerm is searched for the pane that sits on a given terminal
 * device. The listings are plain strings, so neither program has to run. A result is given only
 * when the device matches in full and the ids have the expected form; otherwise there is no value.
 */
#include "Dodi/DodiTerminalPanes.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(DodiTerminalPanes, TmuxPanesByTheirTerminal) {
    // Each line holds device, pane id and session id, parted by spaces. The devices 1 and 12 share
    // a beginning, so a search by prefix could return the wrong pane.
    const std::string listing = "/dev/pts/1 %1 $0\n"
                                "/dev/pts/12 %7 $2\n"
                                "/dev/pts/3 -t$x $1\n"
                                "/dev/pts/4 %4;kill-server $1\n"
                                "/dev/pts/5 %5\n"
                                "/dev/pts/6 %6 $1 extra\n"
                                "/dev/pts/8 %8 $3";
    // The fifth and sixth lines have one field too few and one too many, and both are refused
    // rather than read in part.
    const std::pair<const char*, std::optional<DodiTerminalPanes::TmuxPane>> cases[] = {
        {"/dev/pts/1", DodiTerminalPanes::TmuxPane{"%1", "$0"}},
        {"/dev/pts/12", DodiTerminalPanes::TmuxPane{"%7", "$2"}},
        {"/dev/pts/8", DodiTerminalPanes::TmuxPane{"%8", "$3"}}, // the last line has no line feed
        {"/dev/pts/2", std::nullopt},
        {"/dev/pts/3", std::nullopt}, // ids that are not tmux's own are never passed on
        {"/dev/pts/4", std::nullopt},
        {"/dev/pts/5", std::nullopt},
        {"/dev/pts/6", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [device, pane] : cases)
        EXPECT_EQ(DodiTerminalPanes::tmuxPane(listing, device), pane) << device;
    EXPECT_FALSE(DodiTerminalPanes::tmuxPane("", "/dev/pts/1"));
}

TEST(DodiTerminalPanes, WezTermPanesByTheirTerminal) {
    // The faulty entries stand around the good one, so a bad element must be skipped without
    // giving up the list. A pane id counts only as a whole number that is not negative: "9", -1
    // and 1.5 are refused.
    const std::string listing = R"([{"pane_id": 0, "tty_name": null},
        {"pane_id": 3, "tty_name": "/dev/pts/3"},
        {"pane_id": "9", "tty_name": "/dev/pts/9"},
        {"pane_id": -1, "tty_name": "/dev/pts/5"},
        {"tty_name": "/dev/pts/6"},
        {"pane_id": 1.5, "tty_name": "/dev/pts/7"},
        7])";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/dev/pts/3", "3"},          {"/dev/pts/9", std::nullopt}, {"/dev/pts/5", std::nullopt},
        {"/dev/pts/6", std::nullopt}, {"/dev/pts/7", std::nullopt}, {"/dev/pts/1", std::nullopt},
    };
    for (const auto& [device, pane] : cases)
        EXPECT_EQ(DodiTerminalPanes::wezTermPane(listing, device), pane) << device;
    // The last text is a valid entry without its surrounding array, and it is refused too.
    for (const char* broken : {"", "{}", "[", "not json", R"({"pane_id": 3, "tty_name": "/dev/pts/3"})"})
        EXPECT_FALSE(DodiTerminalPanes::wezTermPane(broken, "/dev/pts/3")) << broken;
}

TEST(DodiTerminalPanes, TmuxClientsAreTerminalDevicesOnly) {
    // A line with anything after the device is dropped whole, not cut down to its valid beginning,
    // so /dev/pts/0 appears once in the result.
    EXPECT_EQ(DodiTerminalPanes::tmuxClients("/dev/pts/0\n/dev/pts/0; rm -rf x\n\n-t\n/dev/tty2\n/dev/pts/17"),
              (std::vector<std::string>{"/dev/pts/0", "/dev/tty2", "/dev/pts/17"}));
    EXPECT_TRUE(DodiTerminalPanes::tmuxClients("").empty());
}
