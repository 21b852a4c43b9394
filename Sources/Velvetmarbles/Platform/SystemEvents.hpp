#pragma once

#include <functional>

class QWindow;

namespace quillabode {

enum class SystemEvent {
    /// The machine has woken up.
    didWake,
    /// The machine is about to sleep; observers run before it does.
    willSleep,
    /// The user's session stopped being the active one (another user switched in).
    sessionDidResignActive,
    /// The screen was locked.
    screenIsLocked,
    /// Screens were added, removed, moved or resized.
    screenParametersChanged,
};

/// What the system tells the application about sleep, sessions and screens. Observers are called
/// on the main thread, in the order they were added, for the life of the process.
class SystemEvents {
public:
    using Handler = std::function<void()>;
    /// Given the window whose backing scale (device pixels per point) changed.
    using BackingHandler = std::function<void(QWindow* window)>;

    virtual ~SystemEvents() = default;
    virtual void observe(SystemEvent event, Handler handler) = 0;
    virtual void observeBackingChanges(BackingHandler handler) = 0;
};

} // namespace quillabode
