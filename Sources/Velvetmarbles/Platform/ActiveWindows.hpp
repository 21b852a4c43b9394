#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quillabode {

/// A window of another program that had the keyboard, and that program's process.
struct ActiveWindow {
    std::uint32_t window = 0;
    /// 0 when the window does not say.
    std::int64_t processID = 0;
    bool operator==(const ActiveWindow&) const = default;
};

/// The desktop's active window (the one with the keyboard) and its changes, so that a window of ours that took
/// the keyboard can give it back. Main thread only.
class ActiveWindows {
public:
    enum class Change {
        /// Another window became the active one.
        activeWindow,
        /// The user switched to another virtual desktop.
        desktop,
    };

    virtual ~ActiveWindows() = default;
    /// False where the desktop cannot say which window is active; then nothing is ever given back.
    virtual bool available() const = 0;
    /// The active window now; none when there is none or the desktop cannot say.
    virtual std::optional<ActiveWindow> active() const = 0;
    /// The window still exists and its process still runs.
    virtual bool alive(const ActiveWindow& window) const = 0;
    /// Asks the window manager to give the window the keyboard.
    virtual void activate(const ActiveWindow& window) = 0;
    /// Runs the handler on each change, until removed by its id.
    virtual int observe(Change change, std::function<void()> handler) = 0;
    virtual void removeObserver(int id) = 0;
};

} // namespace quillabode
