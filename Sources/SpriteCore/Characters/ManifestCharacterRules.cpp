/*
 * Turns timer state, ability wishes, gestures and dropped text into the values a pack character's
 * view needs. The functions keep no state and do not call each other; they work from their
 * arguments alone, so the caller passes in the current time and timer.
 */
#include "Characters/ManifestCharacterRules.hpp"

#include "Characters/ManifestCharacter.hpp"

#include <cmath>
#include <cstdio>

namespace quillabode::ManifestCharacterRules {

std::string pose(const ManifestCharacter& pack, bool usesTimer, TimerStatus status,
                 const std::optional<std::string>& abilityPose) {
    std::string candidate = "idle";
    if (usesTimer) {
        switch (status) {
        case TimerStatus::running: candidate = "active"; break;
        case TimerStatus::paused: candidate = "paused"; break;
        case TimerStatus::completed: candidate = "complete"; break;
        case TimerStatus::idle: candidate = "idle"; break;
        }
    }
    if (abilityPose) candidate = *abilityPose;
    // The fallback goes straight to "idle", not to the timer's pose: with a running timer and an
    // ability pose the pack lacks, the result is "idle" and not "active". "idle" itself is
    // returned without a check that the pack has it.
    if (!pack.images().contains(candidate)) return "idle";
    return candidate;
}

std::string primaryTitle(bool usesTimer, const FocusTimer& timer) {
    if (!usesTimer) return "Settings";
    switch (timer.status()) {
    case TimerStatus::idle: return "Start focus";
    case TimerStatus::running: return "Pause";
    case TimerStatus::paused: return "Resume";
    case TimerStatus::completed:
        // A completed timer with no pending phase is treated as if focus came next.
        return timer.pendingPhase().value_or(TimerPhase::focus) == TimerPhase::focus ? "Start focus" : "Start rest";
    }
    return "Start focus";
}

std::string status(bool usesTimer, const FocusTimer& timer, Date at, const std::optional<std::string>& statusOverride,
                   const std::string& role) {
    if (!usesTimer) return statusOverride.value_or(role);
    // Rounds up, so 59.2 seconds left reads 01:00 and 00:00 appears only once nothing remains.
    // Negative and non-finite times become 0 before the cast.
    const double remaining = std::ceil(timer.timeRemaining(at));
    const long long seconds = std::isfinite(remaining) && remaining > 0 ? static_cast<long long>(remaining) : 0;
    const char* word = "Ready";
    switch (timer.status()) {
    case TimerStatus::idle: word = "Ready"; break;
    case TimerStatus::running: word = "Running"; break;
    case TimerStatus::paused: word = "Paused"; break;
    case TimerStatus::completed: word = "Complete"; break;
    }
    char clock[48];
    // Minutes are not wrapped into hours: 6000 seconds gives 100:00.
    std::snprintf(clock, sizeof clock, "%02lld:%02lld", seconds / 60, seconds % 60);
    return std::string(word) + " \u00B7 " + clock;
}

double scrollResize(double delta, bool precise) { return delta * (precise ? 0.4 : 5.0); }

double pinchResize(double magnification) { return magnification * 220; }

std::vector<std::string> droppedLines(std::string_view text, std::size_t limit) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&] {
        // Skipping empty lines is also what makes CR LF a single break, since the LF ends a line
        // that holds nothing.
        if (!line.empty() && lines.size() < limit) lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < text.size() && lines.size() < limit;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
            finish();
            ++i;
            continue;
        }
        // NEL is C2 85 in UTF-8; LS and PS are E2 80 A8 and E2 80 A9.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            finish();
            i += 2;
            continue;
        }
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            finish();
            i += 3;
            continue;
        }
        // Other bytes are copied one by one, so multi-byte characters stay whole.
        line.push_back(text[i]);
        ++i;
    }
    // Adds a last line that has no break after it; the limit is checked again inside.
    finish();
    return lines;
}

} // namespace quillabode::ManifestCharacterRules
