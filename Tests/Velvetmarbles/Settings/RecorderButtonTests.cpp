/*
 * Checks the button that records a keyboard shortcut, by sending it synthetic key presses and
 * watching the settings model. A press is turned into a key number, a modifier mask and a label,
 * and these go to the model's onShortcut callback, whose answer decides whether recording ends or
 * goes on with an error message. The model keeps labels in Mac symbols, while the button shows
 * them as words such as Ctrl+Alt+S.
 */
#include "SettingsTestSupport.hpp"

#include "Settings/RecorderButton.hpp"
#include "Settings/SettingsModel.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// One call of onShortcut, comparable as a whole so that a test can check all three values at once.
struct Handed {
    std::uint32_t key;
    std::uint32_t modifiers;
    std::string label;
    bool operator==(const Handed&) const = default;
};

struct ButtonRig {
    MemorySettingsStore defaults;
    SettingsCatalog catalog;
    SettingsModel model{defaults, catalog};
    QWidget window;
    // The window is the parent and deletes both buttons. It is declared after the model, so the
    // button is destroyed while the model it points to still exists.
    RecorderButton* button = new RecorderButton(&window);
    QPushButton* next = new QPushButton("next", &window);
    std::vector<Handed> handed;
    bool accept = true;

    ButtonRig() {
        button->setModel(&model);
        next->move(0, 40);
        // Logs the combination before answering, so refused ones appear in handed too.
        model.onShortcut = [this](std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
            handed.push_back({key, modifiers, label});
            return accept;
        };
        window.show();
        // Keyboard focus can only move between the buttons while their window is active, and the
        // focus test depends on that.
        QApplication::setActiveWindow(&window);
    }

    /// A key press as X11 reports it: the Qt key, the modifiers and the unshifted keysym.
    void press(int key, Qt::KeyboardModifiers modifiers, std::uint32_t keysym = 0) {
        // The keysym travels as the native virtual key; the native scan code and native modifiers
        // stay 0.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, keysym, 0);
        QApplication::sendEvent(button, &event);
    }
};

} // namespace

TEST(RecorderButton, ShowsTheModelsLabelUntilAClickStartsRecording) {
    ButtonRig rig;
    EXPECT_EQ(rig.button->text(), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(rig.button->accessibleName(), "Record show or hide shortcut");
    QTest::mouseClick(rig.button, Qt::LeftButton);
    EXPECT_TRUE(rig.button->recording());
    EXPECT_EQ(rig.button->text(), QString::fromUtf8("Press shortcut…"));
    // The model's changes leave the recording title alone.
    rig.model.shortcutLabel = std::string("\u2318K");
    EXPECT_EQ(rig.button->text(), QString::fromUtf8("Press shortcut…"));
}

TEST(RecorderButton, ACombinationWithoutControlOptionOrCommandKeepsRecording) {
    ButtonRig rig;
    rig.button->record();
    rig.press(Qt::Key_S, Qt::NoModifier, 's');
    EXPECT_EQ(rig.model.shortcutError.get(), "Include Ctrl, Alt or Super");
    rig.press(Qt::Key_S, Qt::ShiftModifier, 's');
    EXPECT_TRUE(rig.button->recording());
    EXPECT_TRUE(rig.handed.empty());
    // A modifier pressed on its own is only the start of a combination.
    rig.model.shortcutError = std::nullopt;
    rig.press(Qt::Key_Control, Qt::ControlModifier, 0xffe3);
    EXPECT_EQ(rig.model.shortcutError.get(), std::nullopt);
}

TEST(RecorderButton, HandsOverTheKeyTheMaskAndTheLabel) {
    ButtonRig rig;
    rig.button->record();
    rig.press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 'k');
    ASSERT_EQ(rig.handed.size(), 1u);
    // The mask is a sum of bits: Control 0x1000, Alt 0x800 and Shift 0x200 give 0x1A00. Below, Alt
    // with Super gives 0x800 + 0x100 = 0x900.
    EXPECT_EQ(rig.handed[0], (Handed{40, 0x1A00, "\u2303\u2325\u21E7K"}));
    EXPECT_FALSE(rig.button->recording());
    EXPECT_EQ(rig.model.shortcutLabel.get(), "\u2303\u2325\u21E7K");
    EXPECT_EQ(rig.button->text(), QStringLiteral("Ctrl+Alt+Shift+K"));

    // Command is the Super key here.
    rig.button->record();
    rig.press(Qt::Key_P, Qt::MetaModifier | Qt::AltModifier, 'p');
    EXPECT_EQ(rig.handed.back(), (Handed{35, 0x900, "\u2325\u2318P"}));
    // Without a keysym (a synthetic event), the Qt key stands in.
    rig.button->record();
    rig.press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(rig.handed.back(), (Handed{2, 0x1800, "\u2303\u2325D"}));
}

TEST(RecorderButton, ARefusedCombinationKeepsRecordingWithAMessage) {
    ButtonRig rig;
    rig.accept = false;
    rig.button->record();
    rig.press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 's');
    EXPECT_EQ(rig.model.shortcutError.get(), "Shortcut unavailable. Try another.");
    EXPECT_TRUE(rig.button->recording());
    EXPECT_EQ(rig.button->text(), QString::fromUtf8("Press shortcut…"));
    // A refusal must not touch the stored label, since the old shortcut is still the valid one.
    EXPECT_EQ(rig.model.shortcutLabel.get(), "\u2303\u2325S");
    // Accepted next: the message goes.
    rig.accept = true;
    rig.press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, 'j');
    EXPECT_EQ(rig.model.shortcutError.get(), std::nullopt);

    // Without an action every combination is unavailable.
    rig.model.onShortcut = nullptr;
    // The accepted combination ended the recording, so it has to be started again.
    rig.button->record();
    rig.press(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier, 'l');
    EXPECT_EQ(rig.model.shortcutError.get(), "Shortcut unavailable. Try another.");
}

TEST(RecorderButton, EscapeTabAndLosingTheFocusEndRecordingWithTheOldLabel) {
    ButtonRig rig;
    rig.button->record();
    rig.press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(rig.button->recording());
    EXPECT_EQ(rig.button->text(), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_TRUE(rig.handed.empty());

    rig.button->record();
    rig.press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(rig.button->recording());
    EXPECT_EQ(rig.button->text(), QStringLiteral("Ctrl+Alt+S"));

    rig.button->record();
    // No key is sent this time; losing the focus alone must cancel the recording.
    rig.next->setFocus();
    EXPECT_FALSE(rig.button->recording());
    EXPECT_EQ(rig.button->text(), QStringLiteral("Ctrl+Alt+S"));
}

TEST(RecorderButton, ReadsCombinations) {
    const auto f5 = RecorderButton::combination(0xffc2, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(f5.key, 96u);
    EXPECT_EQ(f5.characters, "F5");
    const auto space = RecorderButton::combination(' ', Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(space.key, 49u);
    EXPECT_EQ(space.characters, "SPACE");
    // Shift+1 arrives with the Qt key for the exclamation mark, but the unshifted keysym wins, so
    // the result is the digit key and the label "1". The mask is Control 0x1000 plus Shift 0x200.
    const auto digit = RecorderButton::combination('1', Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(digit.key, 18u);
    EXPECT_EQ(digit.modifiers, 0x1200u);
    EXPECT_EQ(digit.characters, "1");
}
