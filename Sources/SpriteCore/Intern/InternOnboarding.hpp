#pragma once

#include "Foundation/Json.hpp"
#include "Intern/InternRecords.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

struct InternBrainLocation;
struct InternSetupChecklist;

/// The user's labels for their calendars (work, personal or their own word), which of them the user
/// confirmed, and the calendar that receives new events.
struct InternCalendarLabels {
    std::map<std::string, std::string> labels;
    std::set<std::string> confirmedIDs;
    std::optional<std::string> defaultCalendarID;

    bool operator==(const InternCalendarLabels&) const = default;

    /// Trimmed and lower-cased; "professional" and "office" read as "work".
    static std::string normalized(std::string_view label);
    /// "Work", "Personal" or nothing, from the calendar's account alone.
    static std::optional<std::string> guess(const InternCalendar& calendar);
    /// "work", "personal" or nothing: the calendar the user's text names, when it names exactly one.
    static std::optional<std::string> requestedLabel(std::string_view text);

    /// Drops what belongs to calendars that are gone, guesses labels for new ones and picks a default
    /// when the confirmed labels name exactly one work calendar.
    void reconcile(const std::vector<InternCalendar>& calendars);
    /// Stores the trimmed label as confirmed; throws InternError invalid("Choose a calendar label") for an
    /// empty, over-long (40 characters) or control-character label, changing nothing.
    void confirm(const std::string& id, std::string_view label);
    bool ready(const std::vector<InternCalendar>& calendars) const;
    /// The confirmed label, else the calendar's title, else "Calendar".
    std::string label(const std::string& id, const std::vector<InternCalendar>& calendars) const;
    /// "[W]", "[P]" or the label in brackets.
    std::string tag(const std::string& id, const std::vector<InternCalendar>& calendars) const;
    /// The calendar a new event goes to; throws InternError invalid with the sentence for the user.
    std::string resolve(const std::optional<std::string>& requested,
                        const std::vector<InternCalendar>& calendars) const;

    Json toJson() const;
    /// All or nothing: nullopt when "labels" or "confirmedIDs" is missing or any known key has the wrong type.
    static std::optional<InternCalendarLabels> fromJson(const Json& json);
};

enum class InternSetupStep { welcome, calendar, labels, brain, voice, mail, done };
std::string_view rawValue(InternSetupStep step);
std::optional<InternSetupStep> setupStepFromRaw(std::string_view raw);

/// The setup state that survives restarts.
struct InternOnboardingState {
    InternSetupStep step = InternSetupStep::welcome;
    bool hasSeenWelcome = false;
    bool finished = false;
    bool voiceEnabled = false;
    InternCalendarLabels calendars;

    bool operator==(const InternOnboardingState&) const = default;

    /// Marks the welcome seen and moves to the next step; past `done` it marks setup finished.
    void advance();
    /// The first step that still blocks the assistant, or nothing.
    std::optional<InternSetupStep> requiredStep(InternCalendarAccess calendar,
                                                const std::vector<InternCalendar>& available,
                                                const std::vector<InternBrainLocation>& brains) const;
    InternSetupChecklist checklist(InternCalendarAccess calendar, const std::vector<InternCalendar>& available,
                                   const std::vector<InternBrainLocation>& brains, bool voiceAvailable) const;

    Json toJson() const;
    /// All or nothing: every key is required and typed; unknown keys are ignored.
    static std::optional<InternOnboardingState> fromJson(const Json& json);
};

} // namespace quillabode
