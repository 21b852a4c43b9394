#include "Intern/StandardCustomerInternModel.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace quillabode;

TEST(DesktopPrivacyCommand, OnlyTheMicrophoneHasSettingsAndTheFirstProgramFoundOpensThem) {
    using Command = std::vector<std::string>;
    struct Case {
        std::string pane;
        std::set<std::string> installed;
        Command command;
    };
    const Case cases[] = {
        {"Microphone", {"pavucontrol", "gnome-control-center"}, {"/bin/pavucontrol", "--tab=4"}},
        {"Microphone", {"gnome-control-center", "kcmshell5"}, {"/bin/gnome-control-center", "sound"}},
        {"Microphone", {"kcmshell5"}, {"/bin/kcmshell5", "kcm_pulseaudio"}},
        {"Microphone", {}, {}},
        // Speech is recognised by a local model: nothing to open, whatever is installed.
        {"SpeechRecognition", {"pavucontrol", "gnome-control-center"}, {}},
        {"Calendars", {"pavucontrol", "gnome-control-center"}, {}},
        {"", {"pavucontrol"}, {}},
    };
    for (const auto& c : cases) {
        const auto find = [&](const std::string& name) {
            return c.installed.count(name) ? "/bin/" + name : std::string();
        };
        EXPECT_EQ(desktopPrivacyCommand(c.pane, find), c.command) << c.pane << " with " << c.installed.size();
    }
}

TEST(CalendarServiceAdvice, SaysWhatIsMissingAndHowToStartIt) {
    const std::string noBus = calendarServiceAdvice(false, true);
    EXPECT_NE(noBus.find("needs a session bus"), std::string::npos) << noBus;
    const std::string notInstalled = calendarServiceAdvice(true, false);
    EXPECT_NE(notInstalled.find("is not installed"), std::string::npos) << notInstalled;
    EXPECT_NE(notInstalled.find("evolution-data-server"), std::string::npos) << notInstalled;
    const std::string notRunning = calendarServiceAdvice(true, true);
    EXPECT_NE(notRunning.find("is not running"), std::string::npos) << notRunning;
    EXPECT_NE(notRunning.find("/usr/libexec/evolution-source-registry"), std::string::npos) << notRunning;
    for (const auto& advice : {noBus, notInstalled, notRunning}) {
        EXPECT_EQ(advice.find("restricted"), std::string::npos) << advice;
        EXPECT_NE(advice.find("Check again."), std::string::npos) << advice;
    }
}
