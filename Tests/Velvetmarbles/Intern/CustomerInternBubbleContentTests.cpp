/*
 * Drives a real bubble widget over a fake model and checks both directions of the traffic between
 * them. Tests write the fake's public values directly and call update(), after which the view must
 * show them; clicks and keystrokes come back as strings in the fake's call log, or in the rig's
 * callback list for settings and close. takeCalls() also empties the log, so a comparison covers
 * only what happened since the previous one. make() has to run before the view or the probe is
 * used, and values set before it are the ones the view is built from.
 */
#include "Intern/CustomerInternBubbleContent.hpp"
#include "Intern/CustomerInternSetupStep.hpp"
#include "Intern/InternActionButton.hpp"
#include "Intern/InternFlatButton.hpp"

#include "CustomerInternViewProbe.hpp"
#include "FakeCustomerInternModel.hpp"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Calls = std::vector<std::string>;
using Mode = CustomerInternViewModel::Mode;

namespace {

// The view is declared after the model and the callback list, so it is destroyed before them and
// never outlives what it refers to. Its callbacks capture this, so a rig must stay where it was
// constructed.
struct BubbleRig {
    FakeCustomerInternModel model;
    Calls callbacks;
    std::unique_ptr<CustomerInternBubbleContent> view;
    ViewProbe probe{nullptr};

    // The mode goes into the model before any view exists, so the first layout is already built
    // for it without a change notice.
    explicit BubbleRig(Mode mode = Mode::actions) { model.modeValue = mode; }
    CustomerInternBubbleContent& make() {
        // Both callbacks have the same shape, so swapping them would still compile: settings comes
        // first, close second.
        view = std::make_unique<CustomerInternBubbleContent>(
            model, [this] { callbacks.push_back("settings"); }, [this] { callbacks.push_back("close"); });
        view->resize(396, 396);
        // The probe starts with a null root and gets the real one here, so lookups belong after
        // make().
        probe.root = view.get();
        return *view;
    }
    void update() {
        model.changed();
        // No event loop runs in most of these tests, so a widget released with deleteLater() would
        // linger in the tree and could still be found by its text. Delivering the deferred deletes
        // here removes it at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // isVisibleTo() asks whether the widget would be seen if the bubble were shown, so layout
    // checks work without opening a window. The widget must not be null.
    bool visible(QWidget* widget) const { return widget->isVisibleTo(view.get()); }
};

} // namespace

TEST(CustomerInternBubbleContent, TheActionsLayoutOffersTalkTypeSetupAndSettings) {
    BubbleRig rig;
    rig.make();
    // The list is compared whole and in order, so an extra, missing or moved button fails here
    // too.
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Close", "Talk", "Type", "Setup", "Settings"}));
    EXPECT_TRUE(rig.probe.shows("Intern"));
    EXPECT_EQ(rig.view->talkAction()->treatment(), DialogueButton::Treatment::primary);
    EXPECT_EQ(rig.view->typeActionButton()->treatment(), DialogueButton::Treatment::quiet);
    EXPECT_EQ(rig.view->talkAction()->height(), 30);

    rig.probe.click("Talk");
    EXPECT_EQ(rig.model.takeCalls(), Calls{"talk"});
    // Neither of these clicks may reach the model: the log read after Setup below holds the setup
    // call and nothing else.
    rig.probe.click("Settings");
    rig.probe.click("Close");
    EXPECT_EQ(rig.callbacks, (Calls{"settings", "close"}));

    // Setup opens at the calendar step while the welcome step is stored, else where the model decides.
    rig.probe.click("Setup");
    EXPECT_EQ(rig.model.takeCalls(), Calls{"setup(calendar)"});
    rig.model.stateValue.step = InternSetupStep::brain;
    rig.update();
    rig.probe.click("Setup");
    EXPECT_EQ(rig.model.takeCalls(), Calls{"setup(none)"});
}

// Leaving setup mode discards the step view and returning builds another, so a choice made inside
// it does not survive the round trip.
TEST(CustomerInternBubbleContent, SetupShowsTheStepViewMadeAfreshEachTime) {
    BubbleRig rig(Mode::setup);
    rig.model.stateValue.step = InternSetupStep::brain;
    rig.make();
    // An assertion that stops the test, because the lines after it dereference the pointer.
    ASSERT_NE(rig.view->setupStep(), nullptr);
    EXPECT_TRUE(rig.visible(rig.view->setupStep()));
    ViewProbe{rig.view->setupStep()}.click("Codex");
    EXPECT_EQ(rig.view->setupStep()->provider(), InternBrainKind::codex);
    EXPECT_EQ(rig.probe.button("Talk"), nullptr);

    rig.model.modeValue = Mode::actions;
    rig.update();
    EXPECT_EQ(rig.view->setupStep(), nullptr);
    rig.model.modeValue = Mode::setup;
    rig.update();
    // Codex was picked in the discarded view; the new one starts again from claudeCode.
    EXPECT_EQ(rig.view->setupStep()->provider(), InternBrainKind::claudeCode);
}

// Reply, error and listening line take part in the layout only when the model has something for
// them, while the question field is there from the start.
TEST(CustomerInternBubbleContent, TheConversationShowsOnlyWhatItHas) {
    BubbleRig rig(Mode::conversation);
    rig.make();
    EXPECT_FALSE(rig.visible(rig.view->replyArea()));
    EXPECT_FALSE(rig.visible(rig.view->errorArea()));
    EXPECT_FALSE(rig.visible(rig.view->listeningLine()));
    EXPECT_TRUE(rig.visible(rig.view->questionField()));
    EXPECT_EQ(rig.view->questionField()->placeholderText(), "What's my day?");
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Close", "Send", "Talk", "Setup"}));

    rig.model.replyValue = "Mon 9:00 Standup [W]";
    rig.model.errorValue = "Claude Code isn't signed in.";
    rig.update();
    EXPECT_TRUE(rig.visible(rig.view->replyArea()));
    EXPECT_EQ(rig.view->replyText()->text(), "Mon 9:00 Standup [W]");
    // With automatic format detection a label would render a reply that looks like markup; plain
    // text shows it literally.
    EXPECT_EQ(rig.view->replyText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.view->replyArea()->maximumHeight(), 220);
    EXPECT_TRUE(rig.visible(rig.view->errorArea()));
    EXPECT_EQ(rig.view->errorText()->text(), "Claude Code isn't signed in.");
    EXPECT_EQ(rig.view->errorText()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(rig.view->errorArea()->maximumHeight(), 80);

    rig.probe.click("Talk");
    rig.probe.click("Setup");
    // The stored step was never changed in this test, so Setup asks for the calendar step here as
    // it does in the actions layout.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"talk", "setup(calendar)"}));
}

// The reply takes the room it needs up to its cap, not a few lines with a scroll bar; an empty one-line
// question field shows no scroll bar.
TEST(CustomerInternBubbleContent, TheReplyAreaGrowsWithItsTextUpToItsCap) {
    BubbleRig rig(Mode::conversation);
    rig.make();
    // Taller than the rig's usual 396, so that the cap on the reply area, not the height of the
    // bubble, is what limits it.
    rig.view->resize(396, 600);
    rig.view->show();
    // Layout changes arrive as posted events, and isVisible() on a scroll bar is true only in a
    // shown window, so the heights below mean something only after show() and this call.
    QCoreApplication::processEvents();
    QPlainTextEdit* field = rig.view->questionField();
    EXPECT_FALSE(field->verticalScrollBar()->isVisible()) << "an empty field scrolls";
    EXPECT_GE(field->viewport()->height(), field->fontMetrics().lineSpacing());

    // Joins numbered lines with a newline before each one but the first, so lines(2) gives two
    // lines and no empty third one that would add height.
    const auto lines = [](int count) {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += (i > 1 ? "\n" : "") + std::string("Mon 9:00 Standup ") + std::to_string(i);
        return text;
    };
    rig.model.replyValue = lines(9);
    rig.update();
    QCoreApplication::processEvents();
    QScrollArea* area = rig.view->replyArea();
    // Asks for the height at the width the label really gets, so wrapped lines are counted as
    // well.
    const int needed = rig.view->replyText()->heightForWidth(area->viewport()->width());
    // Guards the next check: if the label claimed too little height, the viewport would pass
    // without showing nine lines.
    EXPECT_GT(needed, rig.view->replyText()->fontMetrics().lineSpacing() * 8);
    EXPECT_GE(area->viewport()->height(), needed) << "nine lines scroll in a bubble with room for them";
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    rig.model.replyValue = lines(60);
    rig.update();
    QCoreApplication::processEvents();
    // Sixty lines need far more than the cap, so the area stops at exactly 220 and the rest is
    // reached by scrolling.
    EXPECT_EQ(area->height(), 220);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());

    // Going from sixty lines to one shows that the area shrinks again and does not keep its
    // largest height.
    rig.model.replyValue = "Done.";
    rig.update();
    QCoreApplication::processEvents();
    EXPECT_LT(area->height(), rig.view->replyText()->fontMetrics().lineSpacing() * 3) << "a short reply, a short box";
}

TEST(CustomerInternBubbleContent, AWaitingChangeLeavesOnlyYesAndCancel) {
    BubbleRig rig(Mode::conversation);
    rig.model.pendingValue = true;
    rig.model.busyValue = true;
    rig.model.replyValue = "Move Standup to 11:00?";
    rig.make();
    // Busy is set as well, yet a single Cancel appears: a waiting proposal takes precedence over
    // the busy layout.
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Close", "YES", "Cancel"}));
    EXPECT_FALSE(rig.visible(rig.view->questionField()));
    EXPECT_TRUE(rig.visible(rig.view->replyArea()));
    rig.view->yesButton()->click();
    rig.view->cancelProposalButton()->click();
    // This Cancel drops the proposal, unlike the one in the busy layout, which calls cancelWork.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"confirm", "cancelProposal"}));

    // Dropped by the model: the question field comes back.
    rig.model.pendingValue = false;
    rig.update();
    EXPECT_TRUE(rig.visible(rig.view->questionField()));
    EXPECT_FALSE(rig.visible(rig.view->yesButton()));
}

TEST(CustomerInternBubbleContent, ListeningAndBusyReadDoneTypeCancel) {
    BubbleRig rig(Mode::conversation);
    rig.model.listeningValue = true;
    rig.model.busyValue = true;
    rig.model.draftValue = "what's my day";
    rig.make();
    EXPECT_EQ(rig.probe.buttons(), (Calls{"Close", "Done", "TYPE", "Cancel"}));
    // The draft has text, so it is the listening or busy state that disables Send, not an empty
    // field.
    EXPECT_FALSE(rig.view->sendButton()->isEnabled());
    EXPECT_TRUE(rig.visible(rig.view->listeningLine()));
    EXPECT_EQ(rig.view->listeningLine()->text(), "Listening…");
    EXPECT_FALSE(rig.view->questionField()->isEnabled());

    // The busy Cancel stops the work and says so.
    rig.probe.click("Cancel");
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"cancelWork", "setReply(Cancelled.)"}));
}

// The button and the Return key follow different rules: the button wants something other than
// white space, while Return passes even a blank draft on to the model. Being busy stops both.
TEST(CustomerInternBubbleContent, SendNeedsTextButReturnSendsUnlessBusy) {
    BubbleRig rig(Mode::conversation);
    rig.model.draftValue = " \n ";
    rig.make();
    // The draft reaches the field untrimmed, spaces and newline included.
    EXPECT_EQ(rig.view->questionField()->toPlainText(), " \n ");
    EXPECT_FALSE(rig.view->sendButton()->isEnabled());
    QTest::keyClick(rig.view->questionField(), Qt::Key_Return);
    EXPECT_EQ(rig.model.takeCalls(), Calls{"send"});

    rig.model.draftValue = "what's my day?";
    rig.update();
    EXPECT_TRUE(rig.view->sendButton()->isEnabled());
    rig.probe.click("Send");
    EXPECT_EQ(rig.model.takeCalls(), Calls{"send"});

    rig.model.busyValue = true;
    rig.update();
    // A busy field is disabled, so a key press would not prove much; calling the handler directly
    // shows that it checks for busy itself.
    rig.view->questionField()->onSubmit();
    EXPECT_EQ(rig.model.takeCalls(), Calls{});
}

TEST(CustomerInternBubbleContent, TheFieldAndTheDraftFollowEachOther) {
    BubbleRig rig(Mode::conversation);
    rig.make();
    QTest::keyClicks(rig.view->questionField(), "hi");
    EXPECT_EQ(rig.model.draftValue, "hi");
    // Every keystroke writes the whole text so far, not just the new letter.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"setDraft(h)", "setDraft(hi)"}));
    rig.model.draftValue = "move standup to 11";
    rig.update();
    EXPECT_EQ(rig.view->questionField()->toPlainText(), "move standup to 11");
    // Three lines at most.
    const int oneLine = rig.view->questionField()->height();
    rig.model.draftValue = "a\nb\nc\nd\ne";
    rig.update();
    const int threeLines = rig.view->questionField()->height();
    EXPECT_GT(threeLines, oneLine);
    rig.model.draftValue = "a\nb\nc";
    rig.update();
    // Three and five lines give the same height, and that height exceeds one line, so growth stops
    // at the third line.
    EXPECT_EQ(rig.view->questionField()->height(), threeLines);
}

TEST(CustomerInternBubbleContent, TypeOpensTheConversationWithTheCaretInTheFieldAndSendsNothing) {
    BubbleRig rig;
    rig.model.draftValue = "left from before";
    rig.model.replyValue = "earlier reply";
    rig.model.listeningValue = true;
    int presented = 0;
    rig.model.onPresent = [&] { ++presented; };
    rig.make();
    rig.view->show();
    rig.view->activateWindow();
    // A widget gets keyboard focus only in an active window, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.view.get()));
    rig.probe.click("Type");
    // The order matters: voice is stopped and listening cleared before the mode changes, and the
    // bubble is presented last.
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"stopVoice", "setListening(false)", "setMode(conversation)", "onPresent"}));
    EXPECT_EQ(presented, 1);
    // Focus may arrive only after further events, hence a wait and not an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.view->questionField()->hasFocus(); }));
    EXPECT_EQ(rig.view->questionField()->toPlainText(), "left from before");
    EXPECT_EQ(rig.model.replyValue, "earlier reply");

    // TYPE while listening in the conversation does the same.
    rig.model.listeningValue = true;
    rig.update();
    rig.probe.click("TYPE");
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"stopVoice", "setListening(false)", "setMode(conversation)", "onPresent"}));
}

TEST(CustomerInternBubbleContent, AfterAnAnswerTheFieldHasTheKeyboardAgainWithWhatWasTyped) {
    BubbleRig rig(Mode::conversation);
    rig.make();
    rig.view->show();
    rig.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.view.get()));
    auto* field = rig.view->questionField();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "day?");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(rig.model.takeCalls(), (Calls{"setDraft(d)", "setDraft(da)", "setDraft(day)", "setDraft(day?)", "send"}));

    // Sent: the field empties and waits, and what is typed meanwhile (a space too) goes to the draft, not to
    // the buttons beside it.
    rig.model.draftValue.clear();
    // The test plays the model's part after a send: draft emptied, busy set, interim reply shown.
    rig.model.busyValue = true;
    rig.model.replyValue = "Thinking…";
    rig.update();
    EXPECT_FALSE(field->isEnabled());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Disabling the focused field makes Qt move the focus on. If it landed on a button, the spaces
    // typed below would press it.
    EXPECT_EQ(dynamic_cast<QPushButton*>(QApplication::focusWidget()), nullptr) << "no button holds the keyboard";
    QTest::keyClicks(QApplication::focusWidget(), "and tomorrow ");
    // Backspace removes the trailing space and the next key puts it back, so the draft ends as
    // "and tomorrow " again. Return must add nothing and send nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const Calls typed = rig.model.takeCalls();
    // rfind with position 0 matches only at the start of the string, which makes it a prefix test;
    // a send or a button's call in the log would fail it.
    for (const auto& call : typed)
        EXPECT_EQ(call.rfind("setDraft(", 0), 0u) << call;
    EXPECT_EQ(rig.model.draftValue, "and tomorrow ");

    // The answer: the field takes the keyboard back, with the text, and the next letters go on after it.
    rig.model.busyValue = false;
    rig.model.replyValue = "Standup at 10:00";
    rig.update();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->toPlainText(), "and tomorrow ");
    // The caret has to stand at the end of the restored text, otherwise the question mark would
    // land in front of it.
    QTest::keyClicks(QApplication::focusWidget(), "?");
    EXPECT_EQ(rig.model.draftValue, "and tomorrow ?");

    // A proposal in the field's place, then answered: the field has the keyboard again.
    rig.model.pendingValue = true;
    rig.update();
    EXPECT_FALSE(rig.visible(field));
    rig.model.pendingValue = false;
    rig.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    // A button the user moved to keeps the keyboard through later changes.
    rig.view->sendButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view->sendButton()->hasFocus(); }));
    rig.model.replyValue = "Something else";
    rig.update();
    EXPECT_TRUE(rig.view->sendButton()->hasFocus());
}

TEST(CustomerInternBubbleContent, TheExitCommandCloses) {
    BubbleRig rig(Mode::conversation);
    rig.make();
    // Both keys go to the bubble itself, not to the question field, and each must close exactly
    // once.
    QTest::keyClick(rig.view.get(), Qt::Key_Escape);
    QTest::keyClick(rig.view.get(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(rig.callbacks, (Calls{"close", "close"}));
}

TEST(CustomerInternBubbleContent, ADisabledControlLooksDisabled) {
    BubbleRig rig;
    rig.make();
    // The bubble sets its ink for every state; the disabled one must still read as unavailable.
    const QPalette colours = rig.view->palette();
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        const QColor enabled = colours.color(QPalette::Active, role);
        const QColor disabled = colours.color(QPalette::Disabled, role);
        EXPECT_NE(disabled, enabled) << role;
        // A different colour alone could be a barely changed shade; an alpha below 0.6 demands a
        // clear fade.
        EXPECT_LT(disabled.alphaF(), 0.6) << role;
    }
}
