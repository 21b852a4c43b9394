/*
 * Turns a key press into a shortcut that the model can accept. A click enters record(), which
 * grabs the keyboard, and keyPressEvent then sorts each press: Escape and Tab end the recording, a
 * lone modifier is ignored, and the rest goes through combination() to the model's onShortcut.
 * stop() is the shared way out for acceptance, cancelling, lost focus and hiding. The label
 * follows the model through the subscription, except while recording_ is set.
 */
#include "Settings/RecorderButton.hpp"

#include "Platform/CarbonKeys.hpp"
#include "Platform/X11HotKeys.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/SettingsModel.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>

namespace quillabode {

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

/// The keysym of the pressed key without Shift (the key's own position): from the server's keyboard
/// map under X11, else what the event carries.
std::uint32_t unshiftedKeysym(const QKeyEvent& event) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // X11 keycodes fit in one byte, so the range check keeps the cast below from truncating a
    // larger scan code into some other key.
    if (x11 && x11->connection() && event.nativeScanCode() > 0 && event.nativeScanCode() < 256) {
        // Index 0 is the key's level without Shift: on a US layout Shift+1 arrives as "!", yet
        // this yields the keysym of "1".
        if (const auto map = X11HotKeys::keyboardMap(x11->connection()))
            if (const auto keysym = map->keysym(static_cast<std::uint8_t>(event.nativeScanCode()), 0)) return *keysym;
    }
    return event.nativeVirtualKey();
}

} // namespace

RecorderButton::RecorderButton(QWidget* parent) : QPushButton(parent) {
    setAccessibleName(QStringLiteral("Record show or hide shortcut"));
    setText(QString::fromStdString(DesktopShortcut::standard().label));
    connect(this, &QPushButton::clicked, this, [this] { record(); });
}

// Lets go of the grab directly instead of through stop(), which would also refresh the label of a
// button being destroyed.
RecorderButton::~RecorderButton() {
    if (recording_) releaseKeyboard();
}

// With a null model the subscription is empty and the label falls back to the standard shortcut.
void RecorderButton::setModel(SettingsModel* model) {
    model_ = model;
    subscription_ = model_ ? model_->observe([this] { showLabel(); }) : Subscription();
    showLabel();
}

void RecorderButton::showLabel() {
    // While it records, the title stays "Press shortcut…".
    if (recording_) return;
    // Stored as recorded; shown as this desktop writes shortcuts.
    setText(QString::fromStdString(
        DesktopShortcut::displayLabel(model_ ? model_->shortcutLabel.get() : DesktopShortcut::standard().label)));
}

// The flag goes up first, so that a model change from here on cannot overwrite the recording
// title.
void RecorderButton::record() {
    recording_ = true;
    setText(QString::fromUtf8(recordingTitle));
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
}

// The guard lets the focus and hide handlers call this at any time. recording_ must be cleared
// before showLabel(), which returns early while it is set.
void RecorderButton::stop() {
    if (!recording_) return;
    recording_ = false;
    releaseKeyboard();
    showLabel();
}

RecorderButton::Combination RecorderButton::combination(std::uint32_t keysym, int qtKey,
                                                        Qt::KeyboardModifiers modifiers) {
    // Without the platform's keysym (a synthetic event), a Latin-1 key's Qt code is its keysym.
    if (keysym == 0 && qtKey > 0 && qtKey < 0x100) keysym = static_cast<std::uint32_t>(qtKey);
    Combination result;
    // Stays empty when the keysym has no key code; keyPressEvent then refuses the combination.
    result.key = CarbonKeys::keyCode(keysym);
    if (modifiers & Qt::ControlModifier) result.modifiers |= CarbonModifiers::controlKey;
    if (modifiers & Qt::AltModifier) result.modifiers |= CarbonModifiers::optionKey;
    if (modifiers & Qt::ShiftModifier) result.modifiers |= CarbonModifiers::shiftKey;
    if (modifiers & Qt::MetaModifier) result.modifiers |= CarbonModifiers::cmdKey;

    QString characters;
    // Printable Latin-1 keysyms equal their character codes, so they convert directly: 0x61 with
    // Ctrl and Shift gives "A" plus controlKey and shiftKey. Space gets a name because a blank
    // would not show in a label. Keys outside these ranges, such as F5, take Qt's portable name,
    // which does not vary with the language.
    if (keysym == 0x20) {
        characters = QStringLiteral("Space");
    } else if ((keysym > 0x20 && keysym < 0x7F) || (keysym >= 0xA1 && keysym <= 0xFF)) {
        characters = QString(QChar(static_cast<char16_t>(keysym)));
    } else if (qtKey != 0 && !isModifierKey(qtKey)) {
        characters = QKeySequence(qtKey).toString(QKeySequence::PortableText);
    }
    result.characters = characters.toUpper().toStdString();
    return result;
}

bool RecorderButton::event(QEvent* event) {
    // While recording, every combination comes here first, before any shortcut of the window.
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the press as an ordinary key event instead of
        // triggering a matching shortcut.
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void RecorderButton::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Accepted up front, so that no press made while recording travels on to a parent widget,
    // where Escape could close a dialog.
    event->accept();
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        stop();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        stop();
        // Plain Tab moves forward; Shift+Tab and Backtab move back. The grab is already released
        // when the focus moves.
        focusNextPrevChild(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // A modifier on its own is the start of a combination, not one.
    if (isModifierKey(key)) return;

    const auto pressed = combination(unshiftedKeysym(*event), key, event->modifiers());
    // One of the required modifiers is enough, but the key must also have a text for the label. A
    // failed press leaves the recording running, so the next one can be tried at once.
    if (!(pressed.modifiers & CarbonModifiers::required) || pressed.characters.empty()) {
        if (model_) model_->shortcutError = std::string(incompleteMessage);
        return;
    }
    if (!model_) return;
    const std::string label = DesktopShortcut::makeLabel(pressed.modifiers, pressed.characters);
    // The model's label changes only after onShortcut has returned true, so a refusal leaves the
    // earlier shortcut on record. A press without a key code is refused without asking.
    if (pressed.key && model_->onShortcut && model_->onShortcut(*pressed.key, pressed.modifiers, label)) {
        model_->shortcutLabel = label;
        model_->shortcutError = std::nullopt;
        stop();
        return;
    }
    model_->shortcutError = std::string(refusedMessage);
}

void RecorderButton::focusOutEvent(QFocusEvent* event) {
    stop();
    QPushButton::focusOutEvent(event);
}

// A hidden button must not keep the grab, or the rest of the application would get no keys.
void RecorderButton::hideEvent(QHideEvent* event) {
    stop();
    QPushButton::hideEvent(event);
}

} // namespace quillabode
