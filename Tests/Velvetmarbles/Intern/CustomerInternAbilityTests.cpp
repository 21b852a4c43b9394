/*
 * Drives the intern's bubble with fakes around it and checks when it opens, how large it is, where
 * it sits and what the model is told. A rig joins a real character runtime, ability and panel to a
 * fake model that records its calls. A change of model state reaches the panel in two steps, a
 * notification and a task posted to the manual scheduler, so a test has to run that task before it
 * looks. takeCalls() also empties the record, so an expectation covers what happened since the
 * previous one.
 */
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "Intern/CustomerInternBubbleContent.hpp"
#include "Intern/CustomerInternBubbleGeometry.hpp"
#include "Intern/CustomerInternFrame.hpp"
#include "Intern/CustomerInternPanel.hpp"

#include "FakeCustomerInternModel.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Calls = std::vector<std::string>;
using Mode = CustomerInternViewModel::Mode;

namespace {

// The fakes are declared ahead of the runtime and the ability, which are built from them. The two
// callbacks capture this, so a rig has to stay where it was constructed.
struct AbilityRig {
    MemorySettingsStore defaults;
    ManualScheduler scheduler{Date(800000000)};
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    std::shared_ptr<FakeCustomerInternModel> model = std::make_shared<FakeCustomerInternModel>();
    std::shared_ptr<ManifestCharacterController> runtime;
    std::shared_ptr<CustomerInternAbility> ability;
    Calls callbacks;

    AbilityRig() {
        auto pack = TestPack::make(folder / "packs", "intern", {CharacterManifest::Behaviour::idle});
        ManifestCharacterController::Environment environment{
            defaults, scheduler, scheduler, screens, pointer, [] { return false; }, folder / "Application Support"};
        runtime =
            std::make_shared<ManifestCharacterController>(Companion(pack->manifest(), pack), std::move(environment),
                                                          std::make_unique<RecordingPanelWindow>(false, 1));
        // The ability needs a finished runtime, and the runtime learns of the ability last,
        // through setAbility, when both callbacks are in place.
        ability = std::make_shared<CustomerInternAbility>(runtime, model,
                                                          CustomerInternAbility::Environment{screens, scheduler});
        ability->onSettings = [this] { callbacks.push_back("settings"); };
        ability->onClose = [this] { callbacks.push_back("close"); };
        runtime->setAbility(ability);
    }
    /// The character comes out; the welcome was seen, so nothing opens by itself.
    void show(Rect frame = Rect(1000, 100, 200, 300)) {
        // Has to be set before activate(), which would otherwise open the welcome.
        model->stateValue.hasSeenWelcome = true;
        runtime->panel().setFrame(frame);
        runtime->prepareForActivation();
        runtime->activate();
        // Drops the calendar refresh that activation records, so a test starts with an empty list.
        model->takeCalls();
    }
    // Notifies and then runs the posted task; without the second step the bubble would keep its
    // old size.
    void changed() {
        model->changed();
        scheduler.runPosted();
    }
    Rect bubble() const { return ability->panel().frame(); }
    // Repeats the placement from the runtime's current frame and layout, so a test states the size
    // and leaves the position to the geometry function.
    BubblePlacement expected(Size size) const {
        const Rect visible = screens.list.front().visibleFrame;
        return CustomerInternBubbleGeometry::place(runtime->panel().frame(), runtime->layout().visible,
                                                   runtime->layout().face.y, visible, size);
    }
};

} // namespace

TEST(CustomerInternAbility, TheBubbleIsSizedForWhatTheModelShows) {
    AbilityRig rig;
    rig.show();
    rig.ability->presentBubble();
    EXPECT_EQ(rig.model->takeCalls(), (Calls{"cancelWork", "present"}));
    ASSERT_TRUE(rig.ability->isVisible());
    EXPECT_EQ(rig.bubble().size, (Size{246, 160}));
    EXPECT_EQ(rig.bubble(), rig.expected({246, 160}).frame);

    struct Case {
        Mode mode;
        InternSetupStep step;
        Size size;
    };
    // The step matters in setup mode: welcome gives a height of 180 there, while the conversation
    // row, also on welcome, is 420 high.
    const Case cases[] = {
        {Mode::setup, InternSetupStep::welcome, {420, 180}},
        {Mode::setup, InternSetupStep::calendar, {420, 420}},
        {Mode::conversation, InternSetupStep::welcome, {420, 420}},
        {Mode::actions, InternSetupStep::labels, {246, 160}},
    };
    for (const auto& c : cases) {
        rig.model->modeValue = c.mode;
        rig.model->stateValue.step = c.step;
        rig.changed();
        EXPECT_EQ(rig.bubble(), rig.expected(c.size).frame) << rawValue(c.step);
        EXPECT_EQ(rig.ability->panel().bubble().pointerOnLeft(), rig.expected(c.size).pointerOnLeft);
        EXPECT_EQ(rig.ability->panel().bubble().pointerY(), rig.expected(c.size).pointerY);
    }
    // Content stays in the body.
    EXPECT_EQ(rig.ability->content().geometry(), rig.ability->panel().bubble().bodyRect());

    // A short screen shrinks the conversation.
    rig.screens.list = {{Rect(0, 0, 1440, 320), Rect(0, 0, 1440, 300), 1}};
    // The visible height of 300 is the limit, not the screen's 320: the bubble gets 284, which is
    // 16 less, and keeps its width of 420.
    rig.model->modeValue = Mode::conversation;
    rig.changed();
    EXPECT_EQ(rig.bubble().size, (Size{420, 284}));

    // Nothing moved: the window is left alone.
    const int changes = rig.ability->panel().frameChanges();
    // Tries both ways to a new placement, a model change and a direct anchor(); neither may set an
    // equal frame again.
    rig.changed();
    rig.ability->anchor();
    EXPECT_EQ(rig.ability->panel().frameChanges(), changes);
}

TEST(CustomerInternAbility, ChangesApplyAfterTheyAreCompleteAndADragHidesTheBubble) {
    AbilityRig rig;
    rig.show();
    rig.ability->presentBubble();
    rig.model->takeCalls();
    rig.model->modeValue = Mode::conversation;
    rig.model->changed();
    // Not yet: the attachment waits for the change to finish.
    EXPECT_EQ(rig.bubble().size, (Size{246, 160}));
    rig.scheduler.runPosted();
    EXPECT_EQ(rig.bubble().size, (Size{420, 420}));

    const Rect before = rig.bubble();
    // The flag is noticed when the next change is applied, which then closes the bubble instead of
    // resizing it.
    rig.runtime->view().pointer().dragging = true;
    rig.changed();
    EXPECT_FALSE(rig.ability->isVisible());
    EXPECT_EQ(rig.model->takeCalls(), Calls{"dismiss"});
    // Hidden, it stays hidden and unmoved.
    rig.model->modeValue = Mode::actions;
    // The flag is still set and the mode now asks for 246 x 160. A second dismiss or a new frame
    // would show in the checks below.
    rig.changed();
    EXPECT_FALSE(rig.ability->isVisible());
    EXPECT_EQ(rig.bubble(), before);
    EXPECT_EQ(rig.model->takeCalls(), Calls{});
}

TEST(CustomerInternAbility, NothingOpensForACharacterOffTheDesktop) {
    AbilityRig rig;
    // show() is left out, so the character is not active. Both ways to open are tried, directly
    // and through the model.
    rig.ability->presentBubble();
    rig.model->runOnPresent();
    EXPECT_FALSE(rig.ability->isVisible());
    // onPresent is the fake's own note of the request; without a present call the model is not
    // told that a bubble opened.
    EXPECT_EQ(rig.model->takeCalls(), Calls{"onPresent"});
}

TEST(CustomerInternAbility, ActivationOpensTheWelcomeOnlyUntilItWasSeen) {
    AbilityRig first;
    first.runtime->prepareForActivation();
    first.runtime->activate();
    // Activation refreshes the calendars before it presents and, unlike presentBubble(), records
    // no cancelWork.
    EXPECT_EQ(first.model->takeCalls(), (Calls{"refreshCalendars", "present"}));
    EXPECT_TRUE(first.ability->isVisible());

    AbilityRig later;
    later.model->stateValue.hasSeenWelcome = true;
    later.runtime->prepareForActivation();
    later.runtime->activate();
    EXPECT_EQ(later.model->takeCalls(), Calls{"refreshCalendars"});
    EXPECT_FALSE(later.ability->isVisible());

    later.ability->resumeMonitoring();
    EXPECT_EQ(later.model->takeCalls(), Calls{"refreshCalendars"});
    // The ability is called directly while the runtime stays active, so presentBubble() can open
    // the bubble again for the second round.
    for (const auto leave : {&ManifestCharacterAbility::deactivate, &ManifestCharacterAbility::pause}) {
        later.ability->presentBubble();
        later.model->takeCalls();
        (later.ability.get()->*leave)();
        EXPECT_FALSE(later.ability->isVisible());
        EXPECT_EQ(later.model->takeCalls(), Calls{"dismiss"});
    }
}

TEST(CustomerInternAbility, EscapeCloseAndSettingsDismissFirstThenTellTheApplicationOnce) {
    AbilityRig rig;
    rig.show();
    rig.ability->presentBubble();
    // The key is sent to the native window, which has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.ability->panel()));
    rig.model->takeCalls();

    QTest::keyClick(rig.ability->panel().windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(rig.ability->isVisible());
    EXPECT_EQ(rig.model->takeCalls(), Calls{"dismiss"});
    EXPECT_EQ(rig.callbacks, Calls{"close"});

    rig.ability->presentBubble();
    rig.model->takeCalls();
    rig.ability->content().closeButton()->click();
    rig.ability->presentBubble();
    rig.model->takeCalls();
    rig.ability->content().settingsFooter()->click();
    // callbacks is not cleared in between, so the list holds one entry for each way out: Escape,
    // the close button and the settings footer.
    EXPECT_EQ(rig.callbacks, (Calls{"close", "close", "settings"}));
    EXPECT_FALSE(rig.ability->isVisible());

    // Without a listener Escape is still the panel's.
    rig.ability->onClose = nullptr;
    // Calling an empty std::function would throw, so closing must not depend on the callback being
    // set.
    rig.ability->presentBubble();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.ability->panel()));
    rig.model->takeCalls();
    QTest::keyClick(rig.ability->panel().windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(rig.model->takeCalls(), Calls{"dismiss"});
}

TEST(CustomerInternAbility, TheModelCanAskForTheBubble) {
    AbilityRig rig;
    rig.show();
    rig.model->runOnPresent();
    EXPECT_TRUE(rig.ability->isVisible());
}

TEST(CustomerInternAbility, TheStatusTellsWhetherSetupIsReady) {
    AbilityRig rig;
    EXPECT_EQ(rig.ability->statusOverride(), "Setup needed");
    EXPECT_EQ(rig.ability->accessibilityValue(), "Intern, Setup needed");
    rig.model->setChecklistReady(true);
    EXPECT_EQ(rig.ability->statusOverride(), "Calendar ready");
    EXPECT_EQ(rig.ability->accessibilityValue(), "Intern, Calendar ready");
}

namespace {

// Counts the paint events of the object it is installed on; child widgets get events of their own.
// Returning false lets the event go on, so the bubble is still drawn.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST(CustomerInternAbility, AnOpenBubbleThatStaysPutIsNeitherRedrawnNorReshaped) {
    AbilityRig rig;
    rig.show();
    rig.model->modeValue = Mode::setup;
    rig.model->stateValue.step = InternSetupStep::welcome;
    rig.ability->presentBubble();
    ASSERT_TRUE(rig.ability->isVisible());
    // Works off the drawing caused by opening, so the counter starts on a settled bubble.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintCounter counter;
    rig.ability->panel().bubble().installEventFilter(&counter);
    const int drawings = rig.ability->panel().regionDrawings();

    // The pointer pass re-anchors an open bubble several times a second.
    for (int pass = 0; pass < 10; ++pass) {
        rig.ability->anchor();
        // A repaint request is merely posted; without handling events here the count would stay 0
        // whatever anchor() did.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(rig.ability->panel().regionDrawings(), drawings);

    // A new shape is drawn and cut again.
    rig.model->modeValue = Mode::conversation;
    rig.changed();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(rig.ability->panel().regionDrawings(), drawings);
    EXPECT_GT(counter.paints, 0);
    // The counter is destroyed before the rig, so the filter is taken off while both still exist.
    rig.ability->panel().bubble().removeEventFilter(&counter);
}

// Return presses the setup step's forward button in the real bubble, sent where the keyboard focus is: as the
// bubble opens on the welcome, after a step change rebuilt the step under the focus, and after a click gave a
// button the focus. A busy model or a step without its forward button lets it pass.
TEST(CustomerInternAbility, ReturnPressesTheSetupStepsForwardButtonWhereverTheFocusIs) {
    AbilityRig rig;
    rig.model->modeValue = Mode::setup;
    rig.model->stateValue.step = InternSetupStep::welcome;
    // Applies the setup mode while the bubble is still closed, so activation opens it on the
    // welcome.
    rig.changed();
    // First time out: the welcome opens by itself and takes the keyboard, which the window gives to its first
    // control (the header's Close), not to the step.
    rig.runtime->prepareForActivation();
    rig.runtime->activate();
    ASSERT_TRUE(rig.ability->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.ability->panel()));
    // This gives the test its meaning: if Return went to the focused button, it would close the
    // bubble instead of moving on.
    ASSERT_EQ(QApplication::focusWidget(), rig.ability->content().closeButton());
    rig.model->takeCalls();
    // An ASSERT inside a lambda ends just the lambda, so a lost window is reported and the test
    // carries on.
    const auto pressReturn = [&] {
        QWindow* focus = QGuiApplication::focusWindow();
        ASSERT_EQ(focus, rig.ability->panel().windowHandle());
        QTest::keyClick(focus, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // A new step can destroy the widget that has the focus, so deferred deletes and the events
    // after them are handled before the next key is sent.
    const auto moveTo = [&](InternSetupStep step) {
        rig.model->stateValue.step = step;
        rig.changed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{"next(false)"});

    moveTo(InternSetupStep::calendar);
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{"next(false)"});

    // A click on "Check again" gives that button the focus; Return still moves on, and again once the step changed.
    QPushButton* check = nullptr;
    // The text could also match a button that is hidden, so visibility within the content is
    // checked too.
    for (auto* button : rig.ability->content().findChildren<QPushButton*>())
        if (button->text() == "Check again" && button->isVisibleTo(&rig.ability->content())) check = button;
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(rig.model->takeCalls(), Calls{"refreshCalendars"});
    // next(false) without another refreshCalendars shows that the focused button did not take the
    // key.
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{"next(false)"});
    moveTo(InternSetupStep::done);
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{"next(false)"});

    // The step is still done, so being busy is the one difference from the press before.
    rig.model->busyValue = true;
    rig.changed();
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{});
    // Busy is switched off again, so the next press tests the missing forward button alone.
    rig.model->busyValue = false;
    rig.model->modeValue = Mode::actions;
    rig.changed();
    pressReturn();
    EXPECT_EQ(rig.model->takeCalls(), Calls{});
}
