/*
 * Drives the setup step widget against a fake model and checks the text and controls a user would
 * see and the model calls those controls make. A test fills the fake's fields, builds the widget
 * through the rig, reads it by visible text through the probe, and compares the recorded calls as
 * exact strings in order. Taking the calls empties the record, so a comparison covers what
 * happened since the last one. A field changed after the widget exists is followed by changed(),
 * so that the widget takes up the new state before the next look at it.
 */
#include "Intern/CustomerInternCalendarRow.hpp"
#include "Intern/CustomerInternSetupStep.hpp"

#include "CustomerInternViewProbe.hpp"
#include "FakeCustomerInternModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Calls = std::vector<std::string>;

namespace {

// Members are destroyed in reverse order, so the view goes before the model it was built on. Keep
// the model declared first. The probe has no root until make() runs, so nothing may be looked up
// or clicked before that.
struct StepRig {
    FakeCustomerInternModel model;
    std::unique_ptr<CustomerInternSetupStep> view;
    ViewProbe probe{nullptr};

    // Sets the step but builds no widget, which leaves a test free to fill the rest of the model
    // before make() reads it.
    explicit StepRig(InternSetupStep step) { model.stateValue.step = step; }
    // May be called again on the same rig: the new view is built first, then the old one is
    // destroyed by the assignment. The probe holds a raw pointer, so its root has to be set again
    // each time or it would point at the destroyed view.
    CustomerInternSetupStep& make() {
        view = std::make_unique<CustomerInternSetupStep>(model);
        view->resize(420, 420);
        probe.root = view.get();
        return *view;
    }
    // Sends the key to the view itself, whatever has the focus. No event loop runs here, so
    // widgets given to deleteLater() would linger as children and the probe could still find them;
    // the posted deletions are therefore carried out at once.
    void pressReturn() {
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

InternCalendar calendar(std::string id, std::string title, bool writable, std::string source) {
    return InternCalendar{std::move(id), std::move(title), writable, std::move(source), InternAccountKind::calDAV};
}

// The loop over later steps runs on this list, so a step added to the enum is not covered until it
// is added here too.
const std::vector<InternSetupStep> everyStep{
    InternSetupStep::welcome, InternSetupStep::calendar, InternSetupStep::labels, InternSetupStep::brain,
    InternSetupStep::voice,   InternSetupStep::mail,     InternSetupStep::done};

} // namespace

TEST(CustomerInternSetupStep, WelcomeHasNoFooterAndReturnSetsUp) {
    StepRig rig(InternSetupStep::welcome);
    rig.make();
    EXPECT_TRUE(rig.probe.shows("Hi, I'm your intern. I look after your calendar."));
    // The whole list is compared, so a Continue or Skip from a footer would fail here. The outer
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Set me up", "Later"}));
    rig.pressReturn();
    EXPECT_EQ(rig.model.takeCalls(), Calls{"next(false)"});
}

TEST(CustomerInternSetupStep, LaterMarksTheWelcomeSeenSavesAndLeavesSetupWithTheStepUnchanged) {
    StepRig rig(InternSetupStep::welcome);
    rig.model.modeValue = CustomerInternViewModel::Mode::setup;
    rig.make();
    rig.probe.click("Later");
    // The order matters: the welcome is marked as seen before the save, so the save includes it,
    // and the mode changes last.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"setHasSeenWelcome(true)", "save", "setMode(actions)"}));
    EXPECT_EQ(rig.model.stateValue.step, InternSetupStep::welcome);
}

TEST(CustomerInternSetupStep, EveryLaterStepEndsWithItsForwardButtonAndSkip) {
    for (const auto step : everyStep) {
        if (step == InternSetupStep::welcome) continue;
        SCOPED_TRACE(std::string(rawValue(step)));
        StepRig rig(step);
        rig.model.accessValue = InternCalendarAccess::fullAccess;
        rig.make();
        const QString forward = step == InternSetupStep::done ? "Done" : "Continue";
        const Calls buttons = rig.probe.buttons();
        // Guards the indexing below: with fewer than two buttons, size() - 2 would wrap round to a
        // huge unsigned number.
        ASSERT_GE(buttons.size(), 2u);
        // A step may have buttons of its own, and these come first in creation order, so the
        // footer is checked from the end of the list.
        EXPECT_EQ(buttons[buttons.size() - 2], forward.toStdString());
        EXPECT_EQ(buttons.back(), "Skip");
        EXPECT_EQ(rig.view->defaultButton()->text(), forward);

        rig.pressReturn();
        EXPECT_EQ(rig.model.takeCalls(), Calls{"next(false)"});

        // While the model works, Return and the forward button do nothing; Skip still skips.
        rig.model.busyValue = true;
        rig.model.changed();
        EXPECT_FALSE(rig.probe.button(forward)->isEnabled());
        rig.pressReturn();
        rig.probe.click("Skip");
        // One comparison covers both actions. Had Return still worked while busy, the list would
        // hold next(false) before next(true).
        EXPECT_EQ(rig.model.takeCalls(), Calls{"next(true)"});
    }
}

TEST(CustomerInternSetupStep, TheCalendarStepFollowsTheAccess) {
    // One row of the table. A null line means no status sentence is checked, and a null button
    // means none of the three access buttons may appear, in which case call is not read. With
    // calendarSettings false, the model cannot open the Calendars pane.
    struct Case {
        InternCalendarAccess access;
        const char* line;
        const char* button;
        const char* call;
        bool calendarSettings = true;
    };
    const char* restricted = "Calendar access is restricted on this computer. Check with the person who manages it.";
    const char* refused = "Allow full Calendar access in Settings → Intern.";
    const Case cases[] = {
        {InternCalendarAccess::notRequested, nullptr, "Connect Calendar", "requestCalendar"},
        {InternCalendarAccess::fullAccess, "Calendar connected.", nullptr, nullptr},
        // Nothing here changes an unreachable calendar service, so no settings are offered for it.
        {InternCalendarAccess::restricted, restricted, nullptr, nullptr},
        // The button asks the calendar question again, and says so: it opens no settings.
        {InternCalendarAccess::denied, refused, "Allow Calendar Access", "openPrivacy(Calendars)"},
        {InternCalendarAccess::writeOnly, refused, "Allow Calendar Access", "openPrivacy(Calendars)"},
        {InternCalendarAccess::denied, refused, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.access));
        StepRig rig(InternSetupStep::calendar);
        rig.model.accessValue = c.access;
        // Taking the pane away must also take away the button, even though the access is still
        // denied; the last case checks this.
        if (!c.calendarSettings) rig.model.openablePanes.erase("Calendars");
        rig.make();
        EXPECT_TRUE(rig.probe.shows("I read your calendar to plan your day. Changes need your YES."));
        if (c.line) {
            EXPECT_TRUE(rig.probe.shows(QString::fromUtf8(c.line)));
        }
        // Each name must be found exactly when it is the one the case expects. For notRequested,
        // Connect Calendar must exist and the other two must not. The null test comes first
        // because a std::string cannot be made from a null pointer. No case expects Open Settings,
        // so it must stay absent throughout.
        for (const char* other : {"Connect Calendar", "Allow Calendar Access", "Open Settings"})
            EXPECT_EQ(rig.probe.button(other) != nullptr, c.button && std::string(c.button) == other) << other;
        if (c.button) {
            rig.probe.click(c.button);
            EXPECT_EQ(rig.model.takeCalls(), Calls{c.call});
        }
        // "Check again" only reads again; whatever changes shows as the step's state, never as an error.
        rig.probe.click("Check again");
        EXPECT_EQ(rig.model.takeCalls(), Calls{"refreshCalendars"});
    }

    // An unreachable calendar service: what is missing and how to start it, when the model knows.
    StepRig service(InternSetupStep::calendar);
    // Same access as the restricted case above, but with advice from the model. The advice takes
    // the place of the general sentence, so the two must not appear together.
    service.model.accessValue = InternCalendarAccess::restricted;
    service.model.calendarServiceAdviceValue = "The desktop's calendar service is not running.";
    service.make();
    EXPECT_TRUE(service.probe.shows("The desktop's calendar service is not running."));
    EXPECT_FALSE(service.probe.shows(restricted));

    // Working blocks the request for access but not the reading again: with the fake's starting
    // access, Connect Calendar is present but disabled, while Check again stays enabled.
    StepRig busy(InternSetupStep::calendar);
    busy.model.busyValue = true;
    busy.make();
    EXPECT_FALSE(busy.probe.button("Connect Calendar")->isEnabled());
    EXPECT_TRUE(busy.probe.button("Check again")->isEnabled());
}

TEST(CustomerInternSetupStep, WithoutWritableCalendarsTheLabelsStepOffersOnlyChooseACalendar) {
    StepRig rig(InternSetupStep::labels);
    rig.model.accessValue = InternCalendarAccess::fullAccess;
    // The list is not empty, but its one calendar is read-only, which must count the same as
    // having nothing to write to.
    rig.model.calendarsValue = {calendar("holidays", "Holidays", false, "Google")};
    rig.make();
    EXPECT_TRUE(rig.probe.shows("No writable calendars found. Add an account in your calendar app, then Check again."));
    EXPECT_TRUE(rig.view->calendarRows().empty());
    auto* picker = rig.view->findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "Choose a calendar");
    EXPECT_EQ(picker->currentIndex(), 0);
    // Emits the signal by hand, as when a user picks the entry. Setting the index in code does not
    // emit activated(), and index 0 is already current. The placeholder stands for no calendar, so
    // the call carries no id.
    picker->activated(0);
    EXPECT_EQ(rig.model.takeCalls(), Calls{"setDefault()"});
    EXPECT_NE(rig.probe.button("Check again"), nullptr);
}

TEST(CustomerInternSetupStep, TheLabelsStepHasARowAndAChoicePerWritableCalendar) {
    StepRig rig(InternSetupStep::labels);
    rig.model.accessValue = InternCalendarAccess::fullAccess;
    // The read-only calendar sits between the two writable ones, so the checks below also show
    // that it is left out without disturbing the order of the others.
    rig.model.calendarsValue = {calendar("work", "Team", true, "Exchange"), calendar("ro", "Holidays", false, "G"),
                                calendar("home", "Family", true, "")};
    rig.model.stateValue.calendars.labels = {{"work", "Work"}};
    rig.model.stateValue.calendars.confirmedIDs = {"work"};
    rig.model.stateValue.calendars.defaultCalendarID = "home";
    rig.make();
    const auto rows = rig.view->calendarRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->calendar().id, "work");
    EXPECT_EQ(rows[1]->calendar().id, "home");
    auto* picker = rig.view->findChild<QComboBox*>();
    // The placeholder plus two writable calendars makes three entries, so a calendar's index in
    // the picker is one more than its row's index.
    ASSERT_EQ(picker->count(), 3);
    // An entry starts with the user's label, then the calendar's title and source. "work" has the
    // label Work and the title Team. "home" has no label, so its title Family stands in and
    // appears twice.
    EXPECT_EQ(picker->itemText(1), "Work · Team · Exchange");
    EXPECT_EQ(picker->itemText(2), "Family · Family · ");
    EXPECT_EQ(picker->currentIndex(), 2);
    // Moves the picker to "work" first, as a real choice would, since emitting activated(1) alone
    // leaves the current index where it was. The fake records the call but keeps "home" as the
    // default, so the view has to put index 2 back.
    picker->setCurrentIndex(1);
    picker->activated(1);
    EXPECT_EQ(rig.model.takeCalls(), Calls{"setDefault(work)"});
    // The model did not take it: the choice shows the stored default again.
    EXPECT_EQ(picker->currentIndex(), 2);

    // A row keeps what is typed while the model publishes other changes.
    rows[1]->field()->setText("Kids");
    rig.model.errorValue = "Enter a label of 1–40 characters.";
    rig.model.changed();
    // The rows are asked for again, because publishing a change may have the view build new ones
    // and leave the earlier pointers stale. What counts is that the typed text is in the row shown
    // now.
    EXPECT_EQ(rig.view->calendarRows()[1]->field()->text(), "Kids");
}

TEST(CustomerInternSetupStep, TheBrainStepDescribesTheChosenToolOnly) {
    const InternBrainLocation claudeSignedIn{
        InternBrainKind::claudeCode, "/bin/claude", InternBrainReadiness::signedIn, {}};
    // The same setup line is given twice on purpose; the check at the end of this test counts
    // both.
    const InternBrainLocation codexInstalled{InternBrainKind::codex,
                                             "/bin/codex",
                                             InternBrainReadiness::installed,
                                             {"Run codex login.", "Run codex login."}};
    const InternBrainLocation codexSignedIn{InternBrainKind::codex, "/bin/codex", InternBrainReadiness::signedIn, {}};
    const InternBrainLocation claudeMissing{InternBrainKind::claudeCode,
                                            std::nullopt,
                                            InternBrainReadiness::missing,
                                            {"Install Claude Code.", "Run claude auth login."}};
    const char* checking = "Checking your connection…";
    const char* codexLater = "For now I think with Claude Code; Codex support is coming.";
    const char* codexReady = "Codex is installed and signed in. For now I think with Claude Code, which I can run "
                             "with no tools, so your calendar stays read-only. Codex support is coming.";
    // The lines are those that must be among the visible labels; other labels may be there as
    // well. The codex flag says whether the test clicks Codex before looking.
    struct Case {
        std::vector<InternBrainLocation> brains;
        bool codex;
        std::vector<const char*> lines;
    };
    // The text depends on the entry for the chosen tool. With Claude Code signed in but no entry
    // for Codex, choosing Codex still shows the checking line, because the other tool's result
    // says nothing about it. With Claude Code missing and Codex installed, the default choice
    // shows the setup lines of Claude Code.
    const Case cases[] = {
        {{}, false, {checking}},
        {{}, true, {checking}},
        {{claudeSignedIn}, false, {"Connected. I'll think with your Claude Code."}},
        {{claudeSignedIn}, true, {checking}},
        {{claudeMissing, codexInstalled}, false, {"Install Claude Code.", "Run claude auth login."}},
        {{claudeSignedIn, codexInstalled}, true, {"Run codex login.", codexLater}},
        {{claudeSignedIn, codexSignedIn}, true, {codexReady}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.brains.size() << " codex " << c.codex);
        StepRig rig(InternSetupStep::brain);
        rig.model.brainsValue = c.brains;
        rig.make();
        EXPECT_EQ(rig.view->provider(), InternBrainKind::claudeCode);
        if (c.codex) rig.probe.click("Codex");
        EXPECT_EQ(rig.view->provider(), c.codex ? InternBrainKind::codex : InternBrainKind::claudeCode);
        const auto labels = rig.probe.labels();
        for (const char* expected : c.lines)
            EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
        EXPECT_TRUE(rig.probe.shows("Uses your own subscription. No API key needed."));
        // The choice is the view's own: the model hears nothing of it.
        EXPECT_EQ(rig.model.takeCalls(), Calls{});
        rig.probe.click("Check again");
        EXPECT_EQ(rig.model.takeCalls(), Calls{"checkBrain"});
    }

    // Repeated setup lines are each shown.
    StepRig twice(InternSetupStep::brain);
    twice.model.brainsValue = {claudeSignedIn, codexInstalled};
    twice.make();
    twice.probe.click("Codex");
    const auto labels = twice.probe.labels();
    // Counted over all labels, because shows() stops at the first match and could not tell one
    // line from two.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Run codex login."), 2);
    // A view made again starts at Claude Code.
    twice.make();
    EXPECT_EQ(twice.view->provider(), InternBrainKind::claudeCode);
}

TEST(CustomerInternSetupStep, WithoutSpeechTheVoiceStepOnlyExplains) {
    StepRig rig(InternSetupStep::voice);
    rig.model.voiceAvailableValue = false;
    rig.make();
    EXPECT_TRUE(rig.probe.shows("Talk, or just type. Voice is optional."));
    EXPECT_TRUE(rig.probe.shows("On-device speech isn't available for this language. Use Type."));
    // findChild() also finds hidden widgets, so the switch must not exist at all here, not merely
    // be out of sight.
    EXPECT_EQ(rig.view->findChild<QCheckBox*>(), nullptr);
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Continue", "Skip"}));
}

TEST(CustomerInternSetupStep, TheVoiceSwitchShowsTheSavedChoice) {
    StepRig rig(InternSetupStep::voice);
    rig.make();
    auto* use = rig.probe.button<QCheckBox>("Use voice");
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->isChecked());
    EXPECT_FALSE(rig.probe.shows("Voice enabled. Choose Talk to start listening."));
    // A click on a check box toggles it by itself, so the view has to set it back to the saved
    // value when the model has not enabled voice.
    use->click();
    EXPECT_EQ(rig.model.takeCalls(), Calls{"enableVoice"});
    // Nothing was granted yet, so the switch stays off.
    EXPECT_FALSE(use->isChecked());

    rig.model.stateValue.voiceEnabled = true;
    rig.model.changed();
    // Looked up again because the earlier pointer may belong to a widget that the change has
    // replaced.
    use = rig.probe.button<QCheckBox>("Use voice");
    EXPECT_TRUE(use->isChecked());
    EXPECT_TRUE(rig.probe.shows("Voice enabled. Choose Talk to start listening."));
    use->click();
    // Turning voice off stops it and ends listening before the setting is cleared, and the save
    // comes last so that it stores the cleared setting.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"stopVoice", "setListening(false)", "setVoiceEnabled(false)", "save"}));

    rig.probe.click("Open microphone settings");
    rig.probe.click("Open speech settings");
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"openPrivacy(Microphone)", "openPrivacy(SpeechRecognition)"}));
    // Settings this desktop lacks are not offered.
    rig.model.openablePanes = {"Microphone"};
    rig.model.changed();
    EXPECT_NE(rig.probe.button("Open microphone settings"), nullptr);
    EXPECT_EQ(rig.probe.button("Open speech settings"), nullptr);

    rig.model.busyValue = true;
    rig.model.changed();
    EXPECT_FALSE(rig.probe.button<QCheckBox>("Use voice")->isEnabled());
}

TEST(CustomerInternSetupStep, MailIsComingAndDoneTellsWhetherSetupIsReady) {
    StepRig mail(InternSetupStep::mail);
    mail.make();
    EXPECT_TRUE(mail.probe.shows("Mail · Beta, coming soon"));
    ASSERT_NE(mail.probe.button("Connect Mail"), nullptr);
    // The button is present but disabled, which is why the line above first asserts that it was
    // found.
    EXPECT_FALSE(mail.probe.button("Connect Mail")->isEnabled());

    StepRig done(InternSetupStep::done);
    done.make();
    EXPECT_TRUE(done.probe.shows("You can finish setup whenever you're ready."));
    const QString needed = "Calendar, confirmed calendar labels and Claude Code are needed before I can help.";
    EXPECT_TRUE(done.probe.shows(needed));
    EXPECT_EQ(done.probe.buttons(), (Calls{"Done", "Skip"}));
    // The same sentence whatever is still missing.
    for (auto& item : done.model.checklistValue.items)
        if (item.id != InternSetupItem::ID::brain && item.required) item.state = InternSetupItem::State::ready;
    // Every required item except the brain is ready now, so a single missing piece must still give
    // the sentence that names all three.
    done.model.changed();
    EXPECT_TRUE(done.probe.shows(needed));
    done.model.setChecklistReady(true);
    // Checks the fake itself first, so that a failure below points at the view and not at a
    // checklist that never became ready.
    ASSERT_TRUE(done.model.checklist().ready());
    done.model.changed();
    EXPECT_TRUE(done.probe.shows("All set. Try: what's my day?"));
    EXPECT_FALSE(done.probe.shows(needed));
}

TEST(CustomerInternSetupStep, TheErrorLineStandsRedBetweenTheStepAndTheFooter) {
    for (const auto step : {InternSetupStep::welcome, InternSetupStep::labels}) {
        StepRig rig(step);
        rig.make();
        // isVisibleTo() tells whether the line would show if the view were shown, so it works
        // before show() is called.
        EXPECT_FALSE(rig.view->errorLine()->isVisibleTo(rig.view.get()));
        rig.model.errorValue = "Confirm each writable calendar and choose where new events go.";
        rig.model.changed();
        QLabel* error = rig.view->errorLine();
        ASSERT_TRUE(error->isVisibleTo(rig.view.get()));
        EXPECT_EQ(error->text(), "Confirm each writable calendar and choose where new events go.");
        EXPECT_EQ(error->accessibleName(),
                  "Setup error: Confirm each writable calendar and choose where new events go.");
        EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(error->font().pixelSize(), 12);
        // Positions are settled by the layout once the window is shown, so the comparisons of y
        // below need the view on screen first.
        rig.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get()));
        // The welcome step has neither Check again nor a footer, so the order can be checked on
        // the labels step alone. The buttons may sit in nested widgets, so their positions are
        // mapped to the view first; a smaller y is higher up.
        if (step == InternSetupStep::labels) {
            EXPECT_LT(rig.probe.button("Check again")->mapTo(rig.view.get(), QPoint()).y(), error->y());
            EXPECT_GT(rig.probe.button("Continue")->mapTo(rig.view.get(), QPoint()).y(), error->y());
        }
    }
}
