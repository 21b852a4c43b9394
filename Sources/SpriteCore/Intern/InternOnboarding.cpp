/*
 * Tracks which calendar is work or personal and how far the user has come in setup, and stores
 * both as JSON. Labels start as guesses from the account and count for choosing a target once the
 * user confirms them. After the calendar list or a confirmation changes, reconcile brings labels
 * and default in line with the current calendars; ready and resolve then test against that same
 * list. The setup state owns the labels and derives the blocking step from them together with
 * calendar access and the available brains.
 */
#include "Intern/InternOnboarding.hpp"

#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/InternBrain.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternSetupChecklist.hpp"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>

namespace quillabode {

namespace {
using namespace UnicodeText;

// Format characters count as well as control characters, so direction marks and the zero-width
// joiner U+200D make a label invalid, including emoji built with that joiner.
bool hasControlCharacter(std::string_view text) {
    for (const char32_t c : toUTF32(text)) {
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
    }
    return false;
}

// The pointer refers into `calendars` and is valid as long as that vector is unchanged.
const InternCalendar* findCalendar(const std::string& id, const std::vector<InternCalendar>& calendars) {
    const auto found = std::find_if(calendars.begin(), calendars.end(), [&](const auto& c) { return c.id == id; });
    return found == calendars.end() ? nullptr : &*found;
}

// A calendar that is gone counts as not writable, so one call covers both ways a stored default
// can go stale.
bool isWritable(const std::string& id, const std::vector<InternCalendar>& calendars) {
    return std::any_of(calendars.begin(), calendars.end(), [&](const auto& c) { return c.id == id && c.writable; });
}

} // namespace

// MARK: - Labels

std::string InternCalendarLabels::normalized(std::string_view label) {
    // Used for comparing, not for storing: " Office " and "work" both become "work", while the
    // stored label keeps the user's spelling.
    std::string text = lowercased(trimmed(label));
    if (text == "professional" || text == "office") return "work";
    return text;
}

std::optional<std::string> InternCalendarLabels::guess(const InternCalendar& calendar) {
    // The account kind decides before the title is looked at, so an Exchange account is work
    // whatever it is called.
    if (calendar.sourceKind == InternAccountKind::exchange) return "Work";
    const std::string source = lowercased(calendar.sourceTitle);
    static constexpr std::array personal = {"icloud", "gmail.com", "googlemail.com"};
    static constexpr std::array consumer = {"outlook.com", "hotmail.com",    "yahoo.com",
                                            "proton.me",   "protonmail.com", "aol.com"};
    for (const char* domain : personal)
        if (source.find(domain) != std::string::npos) return "Personal";
    // These hosts say nothing about the use of the account. They must be caught before the pattern
    // below, which would take "outlook.com" for a company domain and answer "Work".
    for (const char* domain : consumer)
        if (source.find(domain) != std::string::npos) return std::nullopt;
    static const Regex domainLike(R"((?:[a-z0-9-]+\.)+[a-z]{2,})");
    if (domainLike.contains(source).value_or(false)) return "Work";
    return std::nullopt;
}

std::optional<std::string> InternCalendarLabels::requestedLabel(std::string_view text) {
    // A preposition is required and the word must end there, so "in my office" matches but "in my
    // workshop" does not.
    static const Regex work(R"(\b(?:in|on|to|from) (?:my |the )?(?:work|professional|office)\b)");
    static const Regex personal(R"(\b(?:in|on|to|from) (?:my |the )?personal\b)");
    const std::string lower = lowercased(text);
    const bool saysWork = work.contains(lower).value_or(false);
    const bool saysPersonal = personal.contains(lower).value_or(false);
    // Naming both sides is no choice: "move it from work to personal" sets both flags and yields
    // nothing.
    if (saysWork && !saysPersonal) return "work";
    if (saysPersonal && !saysWork) return "personal";
    return std::nullopt;
}

void InternCalendarLabels::reconcile(const std::vector<InternCalendar>& calendars) {
    std::set<std::string> present;
    for (const auto& calendar : calendars)
        present.insert(calendar.id);
    // Stale ids go first, so a removed calendar leaves neither a label nor a confirmation behind.
    std::erase_if(labels, [&](const auto& entry) { return !present.contains(entry.first); });
    std::erase_if(confirmedIDs, [&](const auto& id) { return !present.contains(id); });
    for (const auto& calendar : calendars) {
        // An existing label stays, whether typed or guessed earlier; a guess fills gaps and never
        // overwrites.
        if (labels.contains(calendar.id)) continue;
        if (auto guessed = guess(calendar)) labels[calendar.id] = *guessed;
    }
    // A default that is still writable is kept even if its label has changed since.
    if (defaultCalendarID && isWritable(*defaultCalendarID, calendars)) return;
    defaultCalendarID.reset();
    std::vector<std::string> work;
    for (const auto& calendar : calendars) {
        if (!calendar.writable) continue;
        // One unconfirmed writable calendar ends the search without a default, because it might
        // turn out to be a second work calendar.
        if (!confirmedIDs.contains(calendar.id)) return;
        const auto label = labels.find(calendar.id);
        if (label != labels.end() && normalized(label->second) == "work") work.push_back(calendar.id);
    }
    // With two work calendars the default stays empty, and resolve then asks the user when no
    // label is requested.
    if (work.size() == 1) defaultCalendarID = work.front();
}

void InternCalendarLabels::confirm(const std::string& id, std::string_view label) {
    std::string text = trimmed(label);
    // Length is counted in graphemes after trimming, so 40 visible characters pass and 41 fail.
    // The checks come before both writes, which keeps label and confirmation in step.
    if (text.empty() || graphemeCount(text) > 40 || hasControlCharacter(text))
        throw InternError::invalid("Choose a calendar label");
    labels[id] = std::move(text);
    confirmedIDs.insert(id);
}

// Read-only calendars need no label, but at least one writable calendar must exist. With none the
// answer is false, and requiredStep stays at the labels step.
bool InternCalendarLabels::ready(const std::vector<InternCalendar>& calendars) const {
    bool anyWritable = false;
    for (const auto& calendar : calendars) {
        if (!calendar.writable) continue;
        anyWritable = true;
        const auto label = labels.find(calendar.id);
        if (!confirmedIDs.contains(calendar.id) || label == labels.end() || label->second.empty()) return false;
    }
    return anyWritable && defaultCalendarID && isWritable(*defaultCalendarID, calendars);
}

std::string InternCalendarLabels::label(const std::string& id, const std::vector<InternCalendar>& calendars) const {
    const auto stored = labels.find(id);
    // A guess that is not confirmed is not shown; the calendar's own title takes its place.
    if (confirmedIDs.contains(id) && stored != labels.end()) return stored->second;
    if (const auto* calendar = findCalendar(id, calendars)) return calendar->title;
    return "Calendar";
}

std::string InternCalendarLabels::tag(const std::string& id, const std::vector<InternCalendar>& calendars) const {
    const std::string text = label(id, calendars);
    // Works on the result of label, so an unconfirmed calendar titled "Work" is tagged "[W]" too.
    const std::string normal = normalized(text);
    if (normal == "work") return "[W]";
    if (normal == "personal") return "[P]";
    return "[" + text + "]";
}

std::string InternCalendarLabels::resolve(const std::optional<std::string>& requested,
                                          const std::vector<InternCalendar>& calendars) const {
    // Without a request the stored default is checked again, since the calendar may have become
    // read-only since the last reconcile.
    if (!requested) {
        if (defaultCalendarID && isWritable(*defaultCalendarID, calendars)) return *defaultCalendarID;
        throw InternError::invalid("Work or personal? Choose a default calendar in setup.");
    }
    const std::string wanted = normalized(*requested);
    std::vector<std::string> candidates;
    for (const auto& calendar : calendars) {
        if (!calendar.writable || !confirmedIDs.contains(calendar.id)) continue;
        const auto label = labels.find(calendar.id);
        if (normalized(label == labels.end() ? std::string() : label->second) == wanted)
            candidates.push_back(calendar.id);
    }
    // The default does not break ties: two confirmed work calendars make a request for "work"
    // throw even if one of them is the default.
    if (candidates.size() == 1) return candidates.front();
    throw InternError::invalid("Work or personal? Choose one calendar in Settings → Intern.");
}

Json InternCalendarLabels::toJson() const {
    Json json = Json::object();
    json["labels"] = Json(labels);
    // The set turns into an array in sorted order, so equal values give equal output.
    json["confirmedIDs"] = Json(std::vector<std::string>(confirmedIDs.begin(), confirmedIDs.end()));
    if (defaultCalendarID) json["defaultCalendarID"] = *defaultCalendarID;
    return json;
}

std::optional<InternCalendarLabels> InternCalendarLabels::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto labels = json.find("labels");
    const auto confirmed = json.find("confirmedIDs");
    if (labels == json.end() || !labels->is_object() || confirmed == json.end() || !confirmed->is_array())
        return std::nullopt;
    InternCalendarLabels value;
    for (const auto& [id, label] : labels->items()) {
        if (!label.is_string()) return std::nullopt;
        value.labels[id] = label.get<std::string>();
    }
    for (const auto& id : *confirmed) {
        if (!id.is_string()) return std::nullopt;
        value.confirmedIDs.insert(id.get<std::string>());
    }
    // Absent and null both mean no default. Whether the id still exists is not checked here;
    // reconcile does that once the calendars are known.
    const auto defaultID = json.find("defaultCalendarID");
    if (defaultID != json.end() && !defaultID->is_null()) {
        if (!defaultID->is_string()) return std::nullopt;
        value.defaultCalendarID = defaultID->get<std::string>();
    }
    return value;
}

// MARK: - Setup state

namespace {
// The position is the enum value, so the order must follow InternSetupStep. The names are written
// to the saved state, and renaming one makes older state fail to decode.
constexpr std::array<std::string_view, 7> stepNames = {"welcome", "calendar", "labels", "brain",
                                                       "voice",   "mail",     "done"};
}

std::string_view rawValue(InternSetupStep step) { return stepNames[static_cast<std::size_t>(step)]; }

std::optional<InternSetupStep> setupStepFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < stepNames.size(); ++i)
        if (stepNames[i] == raw) return static_cast<InternSetupStep>(i);
    return std::nullopt;
}

void InternOnboardingState::advance() {
    hasSeenWelcome = true;
    // Stopping here keeps the cast below within the enum, as `done` is its last value. From `mail`
    // one call reaches `done`, and a second one sets `finished`.
    if (step == InternSetupStep::done) {
        finished = true;
        return;
    }
    step = static_cast<InternSetupStep>(static_cast<int>(step) + 1);
}

std::optional<InternSetupStep>
InternOnboardingState::requiredStep(InternCalendarAccess calendar, const std::vector<InternCalendar>& available,
                                    const std::vector<InternBrainLocation>& brains) const {
    // The order matters, since labels can be judged once the calendars are readable. The saved
    // `step` plays no part, and voice and mail are never returned because they do not block.
    if (calendar != InternCalendarAccess::fullAccess) return InternSetupStep::calendar;
    if (!calendars.ready(available)) return InternSetupStep::labels;
    const bool claudeReady = std::any_of(brains.begin(), brains.end(), [](const InternBrainLocation& brain) {
        return brain.kind == InternBrainKind::claudeCode && brain.readiness == InternBrainReadiness::signedIn;
    });
    if (!claudeReady) return InternSetupStep::brain;
    return std::nullopt;
}

InternSetupChecklist InternOnboardingState::checklist(InternCalendarAccess calendar,
                                                      const std::vector<InternCalendar>& available,
                                                      const std::vector<InternBrainLocation>& brains,
                                                      bool voiceAvailable) const {
    return InternSetupChecklist(calendar, brains, false, calendars.ready(available), voiceEnabled, voiceAvailable);
}

Json InternOnboardingState::toJson() const {
    Json json = Json::object();
    json["step"] = std::string(rawValue(step));
    json["hasSeenWelcome"] = hasSeenWelcome;
    json["finished"] = finished;
    json["voiceEnabled"] = voiceEnabled;
    json["calendars"] = calendars.toJson();
    return json;
}

std::optional<InternOnboardingState> InternOnboardingState::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    // A key holding null is found and then fails its type check, so it is treated like a missing
    // one.
    auto member = [&](const char* key) -> const Json* {
        const auto found = json.find(key);
        return found == json.end() ? nullptr : &*found;
    };
    const Json* step = member("step");
    const Json* seen = member("hasSeenWelcome");
    const Json* finished = member("finished");
    const Json* voice = member("voiceEnabled");
    const Json* calendars = member("calendars");
    if (!step || !step->is_string() || !seen || !seen->is_boolean() || !finished || !finished->is_boolean() || !voice ||
        !voice->is_boolean() || !calendars)
        return std::nullopt;
    const auto parsedStep = setupStepFromRaw(step->get<std::string>());
    // The type of "calendars" is checked in here, where a non-object gives nullopt.
    auto labels = InternCalendarLabels::fromJson(*calendars);
    if (!parsedStep || !labels) return std::nullopt;
    InternOnboardingState state;
    state.step = *parsedStep;
    state.hasSeenWelcome = seen->get<bool>();
    state.finished = finished->get<bool>();
    state.voiceEnabled = voice->get<bool>();
    state.calendars = std::move(*labels);
    return state;
}

} // namespace quillabode
