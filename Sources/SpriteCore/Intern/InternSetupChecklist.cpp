/*
 * Turns the current facts about calendar access, labels, brains and voice into a list of setup
 * rows, and decides from that list whether setup is finished. The constructor fills items once, in
 * a fixed order, and leaves the two rows with the most cases to calendarRow and brainRow.
 * Afterwards ready() reads only each row's required flag and state, so titles and details can be
 * reworded without changing its answer. The rawValue overloads give the enumerators as text.
 */
#include "Intern/InternSetupChecklist.hpp"

#include "Intern/InternBrain.hpp"

#include <algorithm>

namespace quillabode {

std::string_view rawValue(InternSetupItem::ID id) {
    switch (id) {
    case InternSetupItem::ID::calendar: return "calendar";
    case InternSetupItem::ID::labels: return "labels";
    case InternSetupItem::ID::brain: return "brain";
    case InternSetupItem::ID::voice: return "voice";
    case InternSetupItem::ID::gmail: return "gmail";
    }
    // Reached only when id holds a value outside the enumerators. Without a default case,
    // compilers can warn when a new enumerator is not handled above.
    return "calendar";
}

std::string_view rawValue(InternSetupItem::State state) {
    switch (state) {
    case InternSetupItem::State::ready: return "ready";
    case InternSetupItem::State::needsAction: return "needsAction";
    case InternSetupItem::State::unavailable: return "unavailable";
    case InternSetupItem::State::optional: return "optional";
    }
    return "needsAction";
}

namespace {

InternSetupItem calendarRow(InternCalendarAccess access) {
    using State = InternSetupItem::State;
    // Starts as a required row that needs action, so the cases below set only what differs from
    // that.
    InternSetupItem row{InternSetupItem::ID::calendar, "Calendar access", State::needsAction, true, ""};
    switch (access) {
    case InternCalendarAccess::notRequested:
        row.detail = "Allow Intern to read and update Calendar when the system asks.";
        break;
    case InternCalendarAccess::fullAccess:
        row.state = State::ready;
        row.detail = "Connected to the calendars synced on this computer.";
        break;
    case InternCalendarAccess::denied:
    case InternCalendarAccess::writeOnly: row.detail = "Allow full Calendar access in Settings → Intern."; break;
    // The row stays required although the user cannot act on it here, so ready() is false for as
    // long as access is restricted.
    case InternCalendarAccess::restricted:
        row.state = State::unavailable;
        row.detail = "Calendar access is restricted on this computer. Check with the person who manages it.";
        break;
    }
    return row;
}

/// Sentences follow each other after a space; a line that ends without one (a command to copy) ends its line, so
/// that the next sentence is not read as part of it.
void appendSentence(std::string& text, const std::string& sentence) {
    // Also keeps back() off an empty string, where it is undefined. After "Done." the next
    // sentence follows a space; after "claude auth login" it starts a new line.
    if (!text.empty()) {
        const char last = text.back();
        text += last == '.' || last == '!' || last == '?' ? " " : "\n";
    }
    text += sentence;
}

InternSetupItem brainRow(const std::vector<InternBrainLocation>& brains) {
    using State = InternSetupItem::State;
    // One signed-in Claude Code location is enough, whatever the others report. An empty list
    // gives false, and a Codex location never makes the row ready.
    const bool ready = std::any_of(brains.begin(), brains.end(), [](const InternBrainLocation& brain) {
        return brain.kind == InternBrainKind::claudeCode && brain.readiness == InternBrainReadiness::signedIn;
    });
    InternSetupItem row{InternSetupItem::ID::brain, "Claude Code / Codex", ready ? State::ready : State::needsAction,
                        true, ""};
    if (ready) {
        row.detail = "Connected to your Claude Code subscription login.";
        return row;
    }
    // Steps of all Claude Code locations are joined in list order; a step that two locations share
    // appears twice.
    for (const auto& brain : brains) {
        if (brain.kind != InternBrainKind::claudeCode) continue;
        for (const auto& step : brain.setupSteps)
            appendSentence(row.detail, step);
    }
    // Must run before the Codex sentence is added: that sentence would make the detail non-empty
    // and suppress this instruction.
    if (row.detail.empty()) row.detail = "Install Claude Code and run claude auth login in a terminal.";
    const bool codexFound = std::any_of(brains.begin(), brains.end(), [](const InternBrainLocation& brain) {
        return brain.kind == InternBrainKind::codex && brain.readiness != InternBrainReadiness::missing;
    });
    if (codexFound)
        appendSentence(row.detail, "Codex is detected, but its tool-free Intern connection is not available yet.");
    return row;
}

} // namespace

InternSetupChecklist::InternSetupChecklist(InternCalendarAccess calendar,
                                           const std::vector<InternBrainLocation>& brains, bool /*gmailConnected*/,
                                           bool labelsReady, bool voiceEnabled, bool voiceAvailable) {
    // Mail is not offered yet, so its row does not follow the connection.
    using State = InternSetupItem::State;
    items.push_back(calendarRow(calendar));
    items.push_back({InternSetupItem::ID::labels, "Work / Personal calendars",
                     labelsReady ? State::ready : State::needsAction, true,
                     "Confirm calendar labels and choose where new events go."});
    items.push_back(brainRow(brains));
    // Ready needs voice both available and switched on. Otherwise the state is optional, and since
    // the row is not required it never holds back ready().
    items.push_back({InternSetupItem::ID::voice, "Voice · Optional",
                     voiceAvailable && voiceEnabled ? State::ready : State::optional, false,
                     voiceAvailable ? "On-device speech and system voices. Type is always available."
                                    : "On-device speech is unavailable for this language. Use Type."});
    items.push_back({InternSetupItem::ID::gmail, "Mail · Beta, coming soon", State::unavailable, false,
                     "Your Claude Gmail connector. Beta, coming soon. Calendar works without mail."});
}

bool InternSetupChecklist::ready() const {
    // Rows that are not required pass in any state: with calendar, labels and brain ready the
    // result is true even though the mail row is unavailable.
    return std::all_of(items.begin(), items.end(), [](const InternSetupItem& item) {
        return !item.required || item.state == InternSetupItem::State::ready;
    });
}

} // namespace quillabode
