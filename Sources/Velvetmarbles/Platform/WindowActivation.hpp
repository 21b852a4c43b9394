#pragma once

#include <optional>
#include <string>

namespace quillabode {

/// Brings another program's window to the front, as the desktop's window manager does when asked.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    /// Activates the first top-level window of the process, else the first whose class names the
    /// application; false when there is none (or no window manager to ask).
    virtual bool activate(std::optional<long> processID, const std::string& applicationID) = 0;
    /// The application's display name from its desktop entry; none when it has none.
    virtual std::optional<std::string> applicationName(const std::string& applicationID) const = 0;
};

/// X11 through the window manager's _NET_ACTIVE_WINDOW request; names from the XDG desktop entries.
class X11WindowActivation final : public WindowActivation {
public:
    bool activate(std::optional<long> processID, const std::string& applicationID) override;
    std::optional<std::string> applicationName(const std::string& applicationID) const override;
    /// Whether an id may name a desktop entry file: letters, digits, ".", "-" and "_" only, not starting with a
    /// dot. Ids come from other programs and must never reach outside the applications folders.
    static bool isSafeApplicationID(const std::string& applicationID);
};

} // namespace quillabode
