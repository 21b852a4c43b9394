#pragma once

#include "Platform/LoginItem.hpp"

#include <filesystem>

namespace quillabode {

/// Launch at login as a freedesktop autostart entry, "quillabode.desktop" in the user's autostart
/// folder ($XDG_CONFIG_HOME/autostart), which starts the executable with no arguments.
class LoginItemAutostart final : public LoginItem {
public:
    static constexpr std::string_view fileName = "quillabode.desktop";

    /// The running executable, the entry in the current configuration home.
    LoginItemAutostart();
    LoginItemAutostart(std::filesystem::path executable, std::filesystem::path entry);

    /// Enabled while the entry exists and neither hides nor disables itself; not found when the
    /// executable is missing.
    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    const std::filesystem::path& entry() const { return entry_; }

    /// The entry's text for an executable; none when the path cannot be written into one (relative,
    /// not UTF-8, or holding control characters).
    static std::optional<std::string> desktopEntry(const std::filesystem::path& executable);
    /// The Exec value that runs exactly that file: quoted when it holds a reserved character, with
    /// the quoting escapes, then the string escapes, and "%" doubled.
    static std::string execValue(const std::string& executable);
    /// The program an entry's text starts: its Exec value's first argument with both escape layers undone;
    /// none when the text has no Exec key in its main group or the value is malformed.
    static std::optional<std::string> execProgram(const std::string& text);

    /// At start: an entry that is switched on but names a program that no longer exists (a deleted build
    /// folder, an earlier installation) is rewritten for this executable. True when it was rewritten; an
    /// entry the user switched off, or one naming a program that exists, is left alone.
    bool bringUpToDate();

private:
    std::filesystem::path executable_;
    std::filesystem::path entry_;
};

} // namespace quillabode
