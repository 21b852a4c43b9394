#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// One row of the watch panel's list: a section heading, a process, container or application, or a
/// message. The panel rebuilds its views only when the text key of its rows changes.
struct DevWatchPanelRow {
    std::string title;
    /// Second line; empty for a one-line row.
    std::string detail;
    /// Short text at the right end of the second line (an uptime).
    std::string meta;
    /// Stable key that keeps focus and scroll positions across rebuilds; empty: title followed by detail.
    std::string identity;
    /// The detail wraps instead of being cut to one line.
    bool fullDetails = false;
    bool section = false;
    /// No button when absent.
    std::optional<std::string> actionTitle;
    bool enabled = true;
    std::function<void()> action;
    /// Run when the row itself is clicked or activated from the keyboard.
    std::function<void()> open;
    /// Shown in the meta place while the pointer is over an openable row.
    std::optional<std::string> openHint = std::string("Open \u2197");
    /// The accessible name of an openable row; absent: "Open localhost, <title>, <detail>".
    std::optional<std::string> openLabel;
    std::optional<QImage> icon;
    /// Rows shown in a scrolling list inside this one.
    std::optional<std::vector<DevWatchPanelRow>> children;

    /// identity, title, detail, meta, action title, enabled, section and the children's keys, joined by "|".
    /// Icons, hints and callbacks are left out: they never force a rebuild.
    std::string key() const;
    /// The identity, else title followed by detail.
    std::string effectiveIdentity() const { return identity.empty() ? title + detail : identity; }
};

} // namespace quillabode
