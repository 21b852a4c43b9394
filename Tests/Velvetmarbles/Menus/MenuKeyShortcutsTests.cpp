/*
 * Sends synthetic key presses to a small window and checks which ones MenuKeyShortcuts runs and
 * which it leaves to the widget that has the focus. The tests on live presses share a Rig, whose
 * set of known keys answers the object's query and whose list records what it performs. The last
 * two tests call keyOf and sequenceOf directly and check that one reads back what the other makes.
 */
#include "Menus/MenuKeyShortcuts.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

// Member order matters: the callbacks read keys and performed through the captured this, so
// shortcuts is built after them and destroyed before them. The window owns the field as its parent
// and deletes it.
struct Rig {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    std::vector<std::string> performed;
    std::set<std::string> keys{"j", ",", "q"};
    MenuKeyShortcuts shortcuts{[this](const std::string& key) { return keys.contains(key); },
                               [this](const std::string& key) { performed.push_back(key); }};

    Rig() {
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace

TEST(MenuKeyShortcuts, ACtrlKeyOfAMenuItemRunsItOnceWhereverOurWindowHasTheKeyboard) {
    Rig rig;
    // A menu item's own shortcut on the same window: the key is run once, by the application-wide handler.
    int triggered = 0;
    auto* action = new QAction(&rig.window);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    rig.window.addAction(action);

    QTest::keyClick(rig.field, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(rig.field, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&rig.window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(rig.performed, (std::vector<std::string>{"q", ",", "j"}));
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(rig.field->text().isEmpty());
}

TEST(MenuKeyShortcuts, OtherKeysReachTheFocusedWidget) {
    Rig rig;
    QTest::keyClick(rig.field, Qt::Key_Q);
    QTest::keyClick(rig.field, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(rig.field, Qt::Key_Q, Qt::AltModifier);
    QTest::keyClick(rig.field, Qt::Key_K, Qt::ControlModifier); // no menu item has it
    // The query looks in this set whenever it is called, so erasing the key takes effect on the
    // existing shortcuts object.
    rig.keys.erase("q");
    QTest::keyClick(rig.field, Qt::Key_Q, Qt::ControlModifier); // its item is gone or disabled now
    EXPECT_TRUE(rig.performed.empty());
    EXPECT_TRUE(rig.field->text().startsWith(QLatin1Char('q'))); // the plain press was typed
}

TEST(MenuKeyShortcuts, AWidgetGrabbingTheKeyboardKeepsEveryKey) {
    Rig rig;
    // The shortcut recorder grabs the keyboard: Ctrl+Q is a combination to record, not Quit.
    rig.field->grabKeyboard();
    QTest::keyClick(rig.field, Qt::Key_Q, Qt::ControlModifier);
    rig.field->releaseKeyboard();
    EXPECT_TRUE(rig.performed.empty());
    // The same press is performed once the grab is released, which shows that the grab alone held
    // it back above.
    QTest::keyClick(rig.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(rig.performed, (std::vector<std::string>{"q"}));
}

TEST(MenuKeyShortcuts, KeyOfReadsCtrlWithOneLetterOrComma) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::string> expected;
    };
    // The keypad flag is ignored beside Ctrl, while Meta beside Ctrl, a digit, or Ctrl pressed by
    // itself gives no key.
    const Case cases[] = {
        {Qt::Key_J, Qt::ControlModifier, "j"},
        {Qt::Key_Comma, Qt::ControlModifier, ","},
        {Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier, "q"},
        {Qt::Key_Q, Qt::NoModifier, std::nullopt},
        {Qt::Key_Q, Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(MenuKeyShortcuts::keyOf(event), c.expected) << c.key;
    }
}

TEST(MenuKeyShortcuts, SequenceOfIsTheKeyAMenuShows) {
    for (const auto& [key, shown] : std::vector<std::pair<std::string, QString>>{
             {"j", QStringLiteral("Ctrl+J")}, {",", QStringLiteral("Ctrl+,")}, {"q", QStringLiteral("Ctrl+Q")}}) {
        const QKeySequence sequence = MenuKeyShortcuts::sequenceOf(key);
        EXPECT_EQ(sequence.toString(QKeySequence::NativeText), shown) << key;
        // Reading sequence[0] below needs at least one entry, so a wrong count ends the test here.
        ASSERT_EQ(sequence.count(), 1) << key;
        const QKeyEvent event(QEvent::KeyPress, sequence[0].key(), sequence[0].keyboardModifiers());
        EXPECT_EQ(MenuKeyShortcuts::keyOf(event), key);
    }
    // Letters count in lower case only: "J" gives an empty sequence although the menu shows Ctrl+J
    // for "j".
    for (const std::string key : {"", "1", "J", "jj"})
        EXPECT_TRUE(MenuKeyShortcuts::sequenceOf(key).isEmpty()) << key;
}
