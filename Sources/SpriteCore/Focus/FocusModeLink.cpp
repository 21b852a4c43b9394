/*
 * Decides whether a focus timer calls for a command and which one, without running anything.
 * isFocusing() reads the timer, command() compares the wish with what the caller already owns, and
 * shortcut() turns the answer into a name. installed() separately looks for both names in a list
 * of lines.
 */
#include "Focus/FocusModeLink.hpp"

#include "Foundation/UnicodeText.hpp"

#include <set>
#include <string>

namespace quillabode::FocusModeLink {

std::string_view shortcut(Command command) { return command == Command::on ? onShortcut : offShortcut; }

bool isFocusing(const FocusTimer& timer) {
    return timer.phase() == TimerPhase::focus && timer.status() == TimerStatus::running;
}

std::optional<Command> command(bool enabled, bool focusing, bool owned) {
    const bool wanted = enabled && focusing;
    if (wanted && !owned) return Command::on;
    if (!wanted && owned) return Command::off;
    return std::nullopt;
}

bool installed(std::string_view list) {
    auto isBreak = [](char32_t c) {
        return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' ||
               c == U'\u2029';
    };
    std::set<std::string> lines;
    const std::u32string text = UnicodeText::toUTF32(list);
    std::u32string line;
    auto finish = [&] {
        // Line breaks are gone by now, so trimming removes only spaces, tabs and their kin.
        if (!line.empty()) lines.insert(UnicodeText::trimmed(UnicodeText::fromUTF32(line)));
        line.clear();
    };
    for (const char32_t c : text) {
        if (isBreak(c))
            finish();
        else
            line.push_back(c);
    }
    // The last line may end without a break, so it is added here; after a final break the line is
    // empty and finish() adds nothing.
    finish();
    return lines.count(std::string(onShortcut)) > 0 && lines.count(std::string(offShortcut)) > 0;
}

} // namespace quillabode::FocusModeLink
