/*
 * Checks which command opens a privacy pane, what advice is given when the calendar service cannot
 * be reached, and how the calendar question hands back its answer. The first two tests pass
 * made-up inputs to plain functions, so no desktop program or service has to be present. The last
 * one shows a real message box and clicks it, so it needs a QApplication and a main-thread poster.
 */
#include "Intern/StandardCustomerInternModel.hpp"

#include "Foundation/MainThread.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

using namespace quillabode;

TEST(DesktopPrivacyCommand, OnlyTheMicrophoneHasSettingsAndTheFirstProgramFoundOpensThem) {
    using Command = std::vector<std::string>;
    struct Case {
        std::string pane;
        std::set<std::string> installed;
        Command command;
    };
    // The rows fix the order of preference: pavucontrol beats gnome-control-center, which beats
    // kcmshell5. An empty command means there is nothing to open.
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
        // Takes the place of a search for installed programs; an empty string means not found.
        const auto find = [&](const std::string& name) {
            return c.installed.count(name) ? "/bin/" + name : std::string();
        };
        EXPECT_EQ(desktopPrivacyCommand(c.pane, find), c.command) << c.pane << " with " << c.installed.size();
    }
}

TEST(CalendarServiceAdvice, SaysWhatIsMissingAndHowToStartIt) {
    // The first argument says whether there is a session bus, the second whether the service is
    // installed.
    const std::string noBus = calendarServiceAdvice(false, true);
    EXPECT_NE(noBus.find("needs a session bus"), std::string::npos) << noBus;
    const std::string notInstalled = calendarServiceAdvice(true, false);
    EXPECT_NE(notInstalled.find("is not installed"), std::string::npos) << notInstalled;
    EXPECT_NE(notInstalled.find("evolution-data-server"), std::string::npos) << notInstalled;
    const std::string notRunning = calendarServiceAdvice(true, true);
    EXPECT_NE(notRunning.find("is not running"), std::string::npos) << notRunning;
    // Both services, for a session bus that cannot start them by itself.
    EXPECT_NE(notRunning.find("/usr/libexec/evolution-source-registry"), std::string::npos) << notRunning;
    // The factory started by hand ends soon after its last client unless it is told to keep running.
    EXPECT_NE(notRunning.find("/usr/libexec/evolution-calendar-factory --keep-running,"), std::string::npos)
        << notRunning;
    for (const auto& advice : {noBus, notInstalled, notRunning}) {
        EXPECT_EQ(advice.find("restricted"), std::string::npos) << advice;
        EXPECT_NE(advice.find("Check again."), std::string::npos) << advice;
    }
    // What the calendar store found on the bus picks the same sentences.
    EXPECT_EQ(adviceFor(InternCalendarOutage::noSessionBus), noBus);
    EXPECT_EQ(adviceFor(InternCalendarOutage::notInstalled), notInstalled);
    EXPECT_EQ(adviceFor(InternCalendarOutage::notRunning), notRunning);
}

TEST(CalendarQuestion, NamesTheCalendarsThatAreHereAndPassesTheAnswerOn) {
    // No calendar application answers here: the desktop's calendars are what Intern reads and updates.
    MainThread::setPoster([](MainThread::Action action) { action(); });
    for (const auto& [button, expected] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        // Starts empty so that a callback that never runs fails the No round too: an empty
        // optional does not equal false.
        std::optional<bool> answer;
        askForCalendarsInDialog([&answer](bool allowed) { answer = allowed; });
        // The call above returns while the box is still open, so the box has to be looked up among
        // the visible top-level widgets.
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible()) box = shown;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Allow Intern to read and update the calendars on this computer?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Changes always wait for your YES."));
        box->button(button)->click();
        QApplication::processEvents();
        // processEvents does not deliver deferred deletes here, so they are sent explicitly; a box
        // released with deleteLater is then gone before the next round looks for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answer, expected);
    }
    // The poster is shared by the whole process and would otherwise stay set for later tests.
    MainThread::setPoster(nullptr);
}
