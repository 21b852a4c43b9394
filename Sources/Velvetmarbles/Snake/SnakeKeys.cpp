/*
 * Turns a Qt key event into one of the game's actions. Press::from copies what matters out of the
 * event, and classify decides in a fixed order: the key's place or, without a scan code, its
 * symbol, then the held modifiers, then the letter typed. The functions keep no state, so the
 * window's routing can ask the same question as any other caller and get the same answer.
 */
#include "Snake/SnakeKeys.hpp"

#include <QKeyEvent>

namespace quillabode::SnakeKeys {

namespace {

// X11 key codes of the evdev keyboard: places, not symbols.
constexpr quint32 escapeCode = 9;
constexpr quint32 minusCode = 20;
constexpr quint32 equalCode = 21;
constexpr quint32 returnCode = 36;
constexpr quint32 spaceCode = 65;
constexpr quint32 keypadMinusCode = 82;
constexpr quint32 keypadPlusCode = 86;
constexpr quint32 keypadEnterCode = 104;
constexpr quint32 upCode = 111;
constexpr quint32 leftCode = 113;
constexpr quint32 rightCode = 114;
constexpr quint32 downCode = 116;

Action byPlace(quint32 code) {
    switch (code) {
    case escapeCode: return Action::quit;
    case equalCode:
    case keypadPlusCode: return Action::faster;
    case minusCode:
    case keypadMinusCode: return Action::slower;
    case returnCode:
    case keypadEnterCode: return Action::restart;
    case spaceCode: return Action::pause;
    case upCode: return Action::up;
    case downCode: return Action::down;
    case leftCode: return Action::left;
    case rightCode: return Action::right;
    default: return Action::none;
    }
}

Action bySymbol(int key) {
    switch (key) {
    case Qt::Key_Escape: return Action::quit;
    // Shift turns "=" into "+" and "-" into "_" on the same key.
    case Qt::Key_Equal:
    case Qt::Key_Plus: return Action::faster;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return Action::slower;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Action::restart;
    case Qt::Key_Space: return Action::pause;
    case Qt::Key_Up: return Action::up;
    case Qt::Key_Down: return Action::down;
    case Qt::Key_Left: return Action::left;
    case Qt::Key_Right: return Action::right;
    default: return Action::none;
    }
}

// The whole text must be the one letter; lowering it first lets Caps Lock or Shift through.
Action byLetter(const QString& text) {
    const QString letter = text.toLower();
    if (letter == QLatin1String("w")) return Action::up;
    if (letter == QLatin1String("a")) return Action::left;
    if (letter == QLatin1String("s")) return Action::down;
    if (letter == QLatin1String("d")) return Action::right;
    return Action::none;
}

} // namespace

Press Press::from(const QKeyEvent& event) {
    // With Control held the text is a control character; the letter is what the key names.
    QString text = event.text();
    // Control+W yields an unprintable character, so the letter is rebuilt from the key: Key_W is
    // 22 past Key_A, which gives "w".
    if (text.isEmpty() || !text.at(0).isPrint()) {
        const int key = event.key();
        text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar('a' + (key - Qt::Key_A))) : QString();
    }
    return Press{event.nativeScanCode(), event.key(), text, event.modifiers(), event.isAutoRepeat()};
}

// Shift and the keypad flag do not count, so Shift with "=" still means faster.
bool commandHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

Action classify(const Press& press) {
    // A reported place is final: there is no second try by symbol. A place that is not listed,
    // such as the W key's, gives none and goes on to the letters.
    const Action placed = press.scanCode != 0 ? byPlace(press.scanCode) : bySymbol(press.key);
    // Checked before the modifiers, so Escape quits even with Control or Alt held.
    if (placed == Action::quit) return placed;
    if (commandHeld(press.modifiers)) return Action::none;
    if (placed != Action::none) return placed;
    return byLetter(press.text);
}

bool routedToGame(const Press& press) { return classify(press) != Action::none; }

// Only for the four moving actions: anything else, none included, comes out as up.
SnakeDirection direction(Action action) {
    switch (action) {
    case Action::down: return SnakeDirection::down;
    case Action::left: return SnakeDirection::left;
    case Action::right: return SnakeDirection::right;
    default: return SnakeDirection::up;
    }
}

} // namespace quillabode::SnakeKeys
