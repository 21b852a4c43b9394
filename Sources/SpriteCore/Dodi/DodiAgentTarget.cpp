/*
 * Decides what a jump to a session should bring forward and, for two terminal programs, builds the
 * script that does it. Choose prefers the exact terminal, then an editor's project, then the bare
 * application, so each missing or unusable detail leads to a coarser target. The text checks are
 * delegated to DodiAgentText, and the identifiers compared here are in canonical form.
 */
#include "Dodi/DodiAgentTarget.hpp"

#include "Dodi/DodiAgentText.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <array>

namespace quillabode {

namespace {

using DodiAgentText::editorFamily;

// Compared with the canonical identifier, so other spellings must be mapped by canonicalBundleID
// first.
constexpr std::string_view terminalID = "com.apple.Terminal";
constexpr std::string_view iTermID = "com.googlecode.iterm2";

// Terminals of this desktop whose sessions are found by their device (through tmux or the terminal's own
// command line) when the session is jumped to.
constexpr std::array<std::string_view, 10> desktopTerminals = {
    "org.gnome.Terminal",         "org.kde.konsole",   "com.github.wez.wezterm", "net.kovidgoyal.kitty",
    "com.mitchellh.ghostty",      "org.xfce.Terminal", "io.alacritty.Alacritty", "org.codeberg.dnkl.foot",
    "org.invisible-island.xterm", "io.github.tmux"};

// The prefix ends just after an opening quote and the suffix starts with the closing one, so the
// device path lands inside a string literal. The script walks windows, tabs and sessions, selects
// the first match and returns true; without a match it returns false.
constexpr std::string_view iTermPrefix = "with timeout of 5 seconds\n"
                                         "    tell application id \"com.googlecode.iterm2\"\n"
                                         "        repeat with w in windows\n"
                                         "            repeat with t in tabs of w\n"
                                         "                repeat with s in sessions of t\n"
                                         "                    if tty of s is \"";
constexpr std::string_view iTermSuffix = "\" then\n"
                                         "                        select w\n"
                                         "                        select t\n"
                                         "                        select s\n"
                                         "                        activate\n"
                                         "                        return true\n"
                                         "                    end if\n"
                                         "                end repeat\n"
                                         "            end repeat\n"
                                         "        end repeat\n"
                                         "    end tell\n"
                                         "end timeout\n"
                                         "return false";
// Here the device belongs to the tab, so there is no session level. The window is also taken out
// of the Dock and moved to index 1, since selecting the tab alone would not bring it forward.
constexpr std::string_view terminalPrefix = "with timeout of 5 seconds\n"
                                            "    tell application id \"com.apple.Terminal\"\n"
                                            "        repeat with w in windows\n"
                                            "            repeat with t in tabs of w\n"
                                            "                if tty of t is \"";
constexpr std::string_view terminalSuffix = "\" then\n"
                                            "                    set selected tab of w to t\n"
                                            "                    set miniaturized of w to false\n"
                                            "                    set index of w to 1\n"
                                            "                    activate\n"
                                            "                    return true\n"
                                            "                end if\n"
                                            "            end repeat\n"
                                            "        end repeat\n"
                                            "    end tell\n"
                                            "end timeout\n"
                                            "return false";

} // namespace

// Each factory fills the fields its kind uses and leaves the others empty: a device for the
// terminals, an identifier and a path for a project, an identifier alone for an application.
DodiAgentTarget DodiAgentTarget::terminal(std::string tty) { return {Kind::terminal, std::move(tty), {}, {}}; }
DodiAgentTarget DodiAgentTarget::iTerm(std::string tty) { return {Kind::iTerm, std::move(tty), {}, {}}; }
DodiAgentTarget DodiAgentTarget::project(std::string bundleID, std::string path) {
    return {Kind::project, {}, std::move(bundleID), std::move(path)};
}
DodiAgentTarget DodiAgentTarget::application(std::string bundleID) {
    return {Kind::application, {}, std::move(bundleID), {}};
}

std::string DodiAgentTarget::canonicalBundleID(std::string_view id) { return DodiAgentText::canonicalBundleID(id); }

// Without an identifier there is no target at all; with one there is at least the application.
std::optional<DodiAgentTarget> DodiAgentTarget::choose(const std::optional<std::string>& bundleID,
                                                       const std::optional<std::string>& tty,
                                                       const std::optional<std::string>& cwd) {
    if (!bundleID) return std::nullopt;
    const auto c = canonicalBundleID(*bundleID);
    if (tty) {
        // A device that does not parse is treated like a missing one, and the choice goes on
        // below.
        if (const auto device = parseTTY(*tty)) {
            if (c == terminalID) return terminal(*device);
            if (c == iTermID) return iTerm(*device);
            // These share the plain terminal kind. An identifier from the list with a valid device
            // gives a terminal target; the same identifier without a device gives an application
            // target.
            for (auto id : desktopTerminals)
                if (c == id) return terminal(*device);
        }
    }
    const bool editor = std::find(editorFamily.begin(), editorFamily.end(), c) != editorFamily.end();
    // An editor whose directory is missing, relative or rejected by the check is still reachable,
    // but as an application without a project.
    if (editor && cwd && !cwd->empty() && cwd->front() == '/' && validDirectoryMetadata(*cwd)) return project(c, *cwd);
    return application(c);
}

std::optional<std::string> DodiAgentTarget::appleScript() const {
    // The other two kinds carry no device to search for.
    if (kind != Kind::terminal && kind != Kind::iTerm) return std::nullopt;
    // Only a device path that is already canonical goes into a script, so nothing from the events file
    // can change what the script does.
    if (parseTTY(tty) != tty) return std::nullopt;
    if (kind == Kind::iTerm) return std::string(iTermPrefix) + tty + std::string(iTermSuffix);
    return std::string(terminalPrefix) + tty + std::string(terminalSuffix);
}

// Surrounding white space is accepted here, so a padded device parses to a value that differs from
// the input. That difference is what appleScript tests for.
std::optional<std::string> DodiAgentTarget::parseTTY(std::string_view text) {
    return DodiAgentText::parseTrimmedTTY(UnicodeText::trimmed(text));
}

bool DodiAgentTarget::validDirectoryMetadata(std::string_view text) {
    return DodiAgentText::validDirectoryMetadata(text);
}

} // namespace quillabode
