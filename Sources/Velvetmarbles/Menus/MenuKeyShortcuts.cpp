#include "Menus/MenuKeyShortcuts.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace quillabode {

MenuKeyShortcuts::MenuKeyShortcuts(std::function<bool(const std::string&)> handles,
                                   std::function<void(const std::string&)> perform)
    : handles_(std::move(handles)), perform_(std::move(perform)) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

MenuKeyShortcuts::~MenuKeyShortcuts() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

std::optional<std::string> MenuKeyShortcuts::keyOf(const QKeyEvent& event) {
    // Keypad and group switches do not change what was meant; Shift, Alt and Meta do.
    const Qt::KeyboardModifiers held = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held != Qt::ControlModifier) return std::nullopt;
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key == Qt::Key_Comma) return std::string(",");
    return std::nullopt;
}

QKeySequence MenuKeyShortcuts::sequenceOf(const std::string& key) {
    if (key.size() != 1) return {};
    const char letter = key.front();
    if (letter == ',') return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Comma));
    if (letter < 'a' || letter > 'z') return {};
    return QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(Qt::Key_A + (letter - 'a'))));
}

bool MenuKeyShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    // Each key event reaches the focus widget and, unhandled, its parents: only the first delivery counts.
    if (!watched->isWidgetType()) return false;
    const auto* grabber = QWidget::keyboardGrabber();
    if (grabber != nullptr) return false;
    const auto key = keyOf(*static_cast<QKeyEvent*>(event));
    if (!key || !handles_ || !handles_(*key)) return false;
    event->accept();
    if (type == QEvent::ShortcutOverride) return true; // the press comes to us, not to a shortcut of a menu item
    // An open menu closes first, as when its item is chosen.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (perform_) perform_(*key);
    return true;
}

} // namespace quillabode
