/*
 * Checks the calendar label row and the settings form that lists the setup checklist, both as real
 * widgets over a fake model. A click is expected to show up as strings in the fake's log; the test
 * then writes the outcome into the model's state and calls changed(), and the widgets must follow.
 * The form keeps at most one row open, with the setup step embedded in it, and moves it when the
 * stored step changes. Tests that open or close rows call settle() before looking at them again.
 */
#include "Intern/CustomerInternCalendarRow.hpp"
#include "Intern/CustomerInternSettingsForm.hpp"
#include "Intern/CustomerInternSetupStep.hpp"
#include "Settings/ClippedTexts.hpp"

#include "CustomerInternViewProbe.hpp"
#include "FakeCustomerInternModel.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Calls = std::vector<std::string>;
using ID = InternSetupItem::ID;
using State = InternSetupItem::State;

namespace {

// The first field is the key under which labels and confirmations are stored; the title is only
// shown. The two calendars differ mainly in that the second has no account name.
const InternCalendar team{"team", "Team", true, "Exchange", InternAccountKind::exchange};
const InternCalendar local{"local", "Home", true, "", InternAccountKind::local};

} // namespace

TEST(CustomerInternCalendarRow, ShowsTheAccountOrThisComputer) {
    FakeCustomerInternModel model;
    CustomerInternCalendarRow withAccount(model, team);
    CustomerInternCalendarRow withoutAccount(model, local);
    EXPECT_TRUE(ViewProbe{&withAccount}.shows("Exchange"));
    EXPECT_EQ(withAccount.field()->accessibleName(), "Label for Team, Exchange");
    EXPECT_TRUE(ViewProbe{&withoutAccount}.shows("On this computer"));
    // Only the visible text falls back to "On this computer"; the accessible name appends the
    // account as it is, so an empty one leaves the trailing comma and space.
    EXPECT_EQ(withoutAccount.field()->accessibleName(), "Label for Home, ");
    EXPECT_EQ(withoutAccount.field()->placeholderText(), "Label");
}

// The button reads Confirmed only while the field equals the stored label exactly and the
// calendar's id is among the confirmed ones. Losing either condition turns it back to Confirm.
TEST(CustomerInternCalendarRow, ConfirmNeedsTextAndTurnsConfirmedOnlyOnTheStoredLabel) {
    FakeCustomerInternModel model;
    CustomerInternCalendarRow row(model, team);
    EXPECT_EQ(row.field()->text(), "");
    EXPECT_FALSE(row.confirmButton()->isEnabled());
    // Spaces alone count as no text.
    row.field()->setText("   ");
    EXPECT_FALSE(row.confirmButton()->isEnabled());

    // The menu's arrow has room of its own beside "Choose".
    row.show();
    const auto cut = ClippedTexts::find(row);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cut.empty()) << cut.front().toStdString();
    // A width equal to the text's advance would leave the arrow nothing; the check asks for more
    // than 12 pixels beyond it.
    EXPECT_GT(row.chooseButton()->width(), row.chooseButton()->fontMetrics().horizontalAdvance("Choose") + 12);

    // The menu only fills the field.
    auto actions = row.chooseButton()->menu()->actions();
    // Stops the test on a wrong count, because the lines below index the list.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Work");
    EXPECT_EQ(actions[1]->text(), "Personal");
    EXPECT_EQ(actions[2]->text(), "Family");
    actions[0]->trigger();
    EXPECT_EQ(row.field()->text(), "Work");
    EXPECT_EQ(row.confirmButton()->text(), "Confirm");
    EXPECT_TRUE(row.confirmButton()->isEnabled());
    EXPECT_EQ(model.takeCalls(), Calls{});

    row.confirmButton()->click();
    EXPECT_EQ(model.takeCalls(), Calls{"confirmLabel(team,Work)"});
    // The click only sends a request. The test now stores the label and the confirmation itself,
    // and the title changes after the notice.
    model.stateValue.calendars.labels = {{"team", "Work"}};
    model.stateValue.calendars.confirmedIDs = {"team"};
    model.changed();
    EXPECT_EQ(row.confirmButton()->text(), "Confirmed");

    // Case and spaces count.
    for (const char* edited : {"work", "Work ", "Personal"}) {
        // No changed() follows, so the title has to be recomputed from the edit alone.
        row.field()->setText(edited);
        EXPECT_EQ(row.confirmButton()->text(), "Confirm") << edited;
    }
    row.field()->setText("Work");
    EXPECT_EQ(row.confirmButton()->text(), "Confirmed");
    // A confirmed row still accepts a click and sends the same label again.
    row.confirmButton()->click();
    EXPECT_EQ(model.takeCalls(), Calls{"confirmLabel(team,Work)"});

    // A stored label that is not confirmed leaves the title at Confirm.
    model.stateValue.calendars.confirmedIDs.clear();
    model.changed();
    EXPECT_EQ(row.confirmButton()->text(), "Confirm");
}

// The stored label is read once, when the row is built. Later changes in the model must not
// overwrite what the field holds, so the field and the stored label can drift apart.
TEST(CustomerInternCalendarRow, TheFieldStartsFromTheStoredLabelAndKeepsItsTextAfterwards) {
    FakeCustomerInternModel model;
    model.stateValue.calendars.labels = {{"team", "Office"}};
    CustomerInternCalendarRow row(model, team);
    EXPECT_EQ(row.field()->text(), "Office");
    model.stateValue.calendars.labels = {{"team", "Work"}};
    model.stateValue.calendars.confirmedIDs = {"team"};
    model.changed();
    EXPECT_EQ(row.field()->text(), "Office");
    // The id is confirmed, but "Office" in the field differs from the stored "Work", so the title
    // stays at Confirm.
    EXPECT_EQ(row.confirmButton()->text(), "Confirm");
}

namespace {

// Title and detail are derived from the id, so a row that shows another item's text is caught.
InternSetupItem item(ID id, State state, bool required) {
    return InternSetupItem{id, std::string(rawValue(id)) + " title", state, required,
                           std::string(rawValue(id)) + " detail"};
}

// The form is declared after the model and so is destroyed first. The constructor only prepares
// the model, which lets a test adjust the checklist before make() builds the rows.
struct FormRig {
    FakeCustomerInternModel model;
    std::unique_ptr<CustomerInternSettingsForm> form;

    FormRig() {
        model.checklistValue.items = {
            item(ID::calendar, State::ready, true), item(ID::labels, State::needsAction, true),
            item(ID::brain, State::needsAction, true), item(ID::voice, State::optional, false),
            item(ID::gmail, State::unavailable, false)};
        // A stored step that has a row of its own, so a form that opened the current step on
        // appearing would be noticed.
        model.stateValue.step = InternSetupStep::labels;
    }
    CustomerInternSettingsForm& make() {
        form = std::make_unique<CustomerInternSettingsForm>(model);
        form->resize(520, 700);
        return *form;
    }
    // Returns the first row with this id, so duplicates further down are not reached. A missing id
    // throws, which fails the test without handing back an invalid reference. Tests look the row
    // up anew for each use.
    const CustomerInternSettingsForm::Row& row(ID id) const {
        for (const auto& found : form->rows())
            if (found.id == id) return found;
        throw std::runtime_error("no row");
    }
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Reads which rows really hold a step widget, as a check independent of what expanded()
    // reports.
    std::vector<ID> open() const {
        std::vector<ID> result;
        for (const auto& found : form->rows())
            if (found.step) result.push_back(found.id);
        return result;
    }
};

} // namespace

TEST(CustomerInternSettingsForm, EachRowShowsItsBadgeAndButton) {
    FormRig rig;
    // A second voice item, this time ready: it must read Ready although it is not required, and it
    // gets its own row despite the repeated id.
    rig.model.checklistValue.items.push_back(item(ID::voice, State::ready, false));
    rig.make();
    struct Expected {
        const char* badge;
        const char* button;
        bool enabled;
    };
    // In checklist order. Needed stands for needsAction, and the unavailable item is the one whose
    // button is disabled.
    const Expected expected[] = {{"Ready", "Review", true},      {"Needed", "Review", true},
                                 {"Needed", "Review", true},     {"Optional", "Review", true},
                                 {"Beta", "Coming soon", false}, {"Ready", "Review", true}};
    // The loop indexes both lists, so differing sizes have to end the test here.
    ASSERT_EQ(rig.form->rows().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& row = rig.form->rows()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.badge->text(), expected[i].badge);
        EXPECT_EQ(row.button->text(), expected[i].button);
        EXPECT_EQ(row.button->isEnabled(), expected[i].enabled);
        EXPECT_EQ(row.title->text().toStdString(), rig.model.checklistValue.items[i].title);
        EXPECT_EQ(row.detail->text().toStdString(), rig.model.checklistValue.items[i].detail);
    }
    EXPECT_TRUE(ViewProbe{rig.form.get()}.shows("Calendar changes always ask YES. Calendar details go to your CLI "
                                                "provider when you make a request. Mail is coming soon."));
    EXPECT_TRUE(rig.open().empty());
}

TEST(CustomerInternSettingsForm, ShowingThePaneRefreshesTheFacts) {
    FormRig rig;
    rig.make();
    // Building the form asks the model for nothing; the refresh belongs to showing it, and each
    // new showing repeats it.
    EXPECT_EQ(rig.model.takeCalls(), Calls{});
    rig.form->show();
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"refreshCalendars", "checkBrain"}));
    rig.form->hide();
    rig.form->show();
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"refreshCalendars", "checkBrain"}));
}

TEST(CustomerInternSettingsForm, ReviewOpensOneRowAtItsStep) {
    FormRig rig;
    rig.make();
    rig.form->show();
    // Discards the calls made by show(), so the next comparison holds only what Review causes.
    rig.model.takeCalls();
    // Leftover error from earlier work; opening a row is expected to clear it.
    rig.model.errorValue = "Calendar access is still needed. You can skip and return later.";

    rig.row(ID::brain).button->click();
    rig.settle();
    // Running work is cancelled and the error cleared before the step changes, and the facts are
    // refreshed after it.
    EXPECT_EQ(rig.model.takeCalls(),
              (Calls{"cancelWork", "clearError", "setStep(brain)", "refreshCalendars", "checkBrain"}));
    EXPECT_EQ(rig.form->expanded(), ID::brain);
    EXPECT_EQ(rig.open(), std::vector<ID>{ID::brain});
    // The embedded step takes the place of the detail text in the open row, while closed rows keep
    // theirs.
    EXPECT_FALSE(rig.row(ID::brain).detail->isVisibleTo(rig.form.get()));
    EXPECT_TRUE(rig.row(ID::labels).detail->isVisibleTo(rig.form.get()));

    rig.row(ID::calendar).button->click();
    rig.settle();
    // Opening a second row closes the first, so the list still has one entry.
    EXPECT_EQ(rig.open(), std::vector<ID>{ID::calendar});
    EXPECT_EQ(rig.model.stateValue.step, InternSetupStep::calendar);
}

TEST(CustomerInternSettingsForm, TheOpenRowFollowsLaterStepChanges) {
    FormRig rig;
    rig.make();
    rig.form->show();
    // The step the pane appears with opens nothing.
    EXPECT_TRUE(rig.open().empty());

    rig.row(ID::calendar).button->click();
    rig.settle();
    // The inline step's Continue moves setup on: the open row goes with it.
    ViewProbe{rig.row(ID::calendar).step}.click("Continue");
    // Only the last call is compared, since showing the form and opening the row have logged
    // others before it.
    EXPECT_EQ(rig.model.calls.back(), "next(false)");
    // The test makes the step change that the model would make in answer to next.
    rig.model.stateValue.step = InternSetupStep::labels;
    rig.model.changed();
    rig.settle();
    EXPECT_EQ(rig.open(), std::vector<ID>{ID::labels});

    // The order makes rows close and open again: voice to mail closes the open row, calendar opens
    // one from nothing, done closes it. Mail opens nothing even though the checklist has a gmail
    // row.
    for (const auto& [step, open] : {std::pair{InternSetupStep::brain, std::optional(ID::brain)},
                                     std::pair{InternSetupStep::voice, std::optional(ID::voice)},
                                     std::pair{InternSetupStep::mail, std::optional<ID>()},
                                     std::pair{InternSetupStep::calendar, std::optional(ID::calendar)},
                                     std::pair{InternSetupStep::done, std::optional<ID>()},
                                     std::pair{InternSetupStep::welcome, std::optional<ID>()}}) {
        rig.model.stateValue.step = step;
        rig.model.changed();
        rig.settle();
        // Compares optionals, so a step without a row expects an empty value, not a leftover id
        // from the step before.
        EXPECT_EQ(rig.form->expanded(), open) << rawValue(step);
        EXPECT_LE(rig.open().size(), 1u);
    }
}
