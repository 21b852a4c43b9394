#pragma once

#include "Snake/SnakeGame.hpp"

#include <QString>
#include <Qt>

class QKeyEvent;

namespace quillabode {

/// What a key means to the game. Keys go by their place on the keyboard (X11 key codes) where the
/// platform reports it, so "=" and "-" mean the same keys on every layout; the letters go by the
/// characters the layout produces.
namespace SnakeKeys {

enum class Action { none, quit, faster, slower, restart, pause, up, down, left, right };

struct Press {
    /// The X11 key code; 0 where the platform gives none (the offscreen platform), then `key` decides.
    quint32 scanCode = 0;
    int key = 0;
    /// The text the key produces, modifiers aside.
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;

    static Press from(const QKeyEvent& event);
};

/// The key's action, before the game's state and repeats are looked at.
Action classify(const Press& press);
/// Control, Alt or Meta is held: such keys belong to the desktop, Escape aside.
bool commandHeld(Qt::KeyboardModifiers modifiers);
/// Whether the window hands this key straight to the game view (a focused button must not take Space).
bool routedToGame(const Press& press);
SnakeDirection direction(Action action);

} // namespace SnakeKeys

} // namespace quillabode
