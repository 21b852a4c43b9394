/*
 * Checks the decisions behind linking a focus timer to the desktop's focus mode, using plain
 * values and no processes. One decision picks the command to send from three flags, another tells
 * whether a timer counts as focusing, and the last finds both command names in a listing.
 */
#include "Focus/FocusModeLink.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Command = FocusModeLink::Command;

TEST(FocusModeLink, DecidesTheCommandFromSwitchFocusingAndOwnership) {
    struct Case {
        bool enabled, focusing, owned;
        std::optional<Command> command;
    };
    // All eight combinations are covered. On is sent when the link is enabled, a focus runs and
    // the mode is not yet owned; off is sent when it is owned and either of the others no longer
    // holds. A mode that is not owned is never switched off, as {false, true, false} shows.
    const Case cases[] = {
        {true, true, false, Command::on},   {true, true, true, std::nullopt},    {false, true, true, Command::off},
        {true, false, true, Command::off},  {false, false, true, Command::off},  {false, true, false, std::nullopt},
        {true, false, false, std::nullopt}, {false, false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusModeLink::command(c.enabled, c.focusing, c.owned), c.command)
            << c.enabled << c.focusing << c.owned;
}

TEST(FocusModeLink, FocusingMeansARunningFocusPhase) {
    FocusTimer timer;
    EXPECT_FALSE(FocusModeLink::isFocusing(timer)) << "idle";
    timer.start(Date{1000});
    EXPECT_TRUE(FocusModeLink::isFocusing(timer));
    timer.pause(Date{1010});
    EXPECT_FALSE(FocusModeLink::isFocusing(timer)) << "paused";
    // Built straight from stored fields, so a running break can be had without playing through a
    // whole focus first.
    const FocusTimer rest =
        FocusTimer::fromStoredFields({}, TimerPhase::shortBreak, TimerStatus::running, 300, 1, Date{2000}, 300);
    EXPECT_FALSE(FocusModeLink::isFocusing(rest)) << "a running rest";
}

TEST(FocusModeLink, FindsBothNamesAmongTheListedLines) {
    struct Case {
        const char* name;
        std::string list;
        bool installed;
    };
    // A name must fill a whole line, in the same case, once the blanks around it are trimmed. A
    // lone carriage return or U+2028 ends a line just as a newline does.
    const Case cases[] = {
        {"among others", "Morning\nQuillabode Focus On\nOther\nQuillabode Focus Off\n", true},
        {"trailing spaces and tabs", "Quillabode Focus On  \n\tQuillabode Focus Off\t", true},
        {"Windows line ends", "Quillabode Focus On\r\nQuillabode Focus Off\r\n", true},
        {"old Mac line ends", "Quillabode Focus On\rQuillabode Focus Off", true},
        {"Unicode line and paragraph separators", "Quillabode Focus On\u2028Quillabode Focus Off\u2029x\u0085y\vz\f",
         true},
        {"no-break space around a name", "\u00A0Quillabode Focus On\u00A0\nQuillabode Focus Off", true},
        {"one missing", "Quillabode Focus On\n", false},
        {"case differs", "Quillabode Focus On\nquillabode focus off\n", false},
        {"part of a longer line", "Quillabode Focus On\nQuillabode Focus Off later\n", false},
        {"both on one line", "Quillabode Focus On Quillabode Focus Off", false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusModeLink::installed(c.list), c.installed) << c.name;
}
