/*
 * Holds the rules that keep Vida's preferences consistent, and their JSON form. decode fills a
 * value key by key, deriving missing ones from those already read, and finishes with normalize(),
 * which rebuilds the rhythm from mode, minutes and the 4-7-8 round count. Code that edits these
 * fields directly has to call normalize() afterwards, or rhythm and mode can disagree. The hint
 * methods record in the preferences that a hint was given, so that lasts only if they are saved.
 */
#include "Breathing/VidaPreferences.hpp"

#include "Breathing/BreathingSessionStore.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillabode {

std::int64_t VidaPreferences::nearestMinutes(double seconds) {
    std::int64_t best = minuteChoices.front();
    // NaN and both infinities give the shortest choice, so the test has to come before the
    // comparison with the longest.
    if (!std::isfinite(seconds)) return best;
    // Far from the choices every distance rounds to the same double; the ends are the answer there.
    if (seconds >= static_cast<double>(minuteChoices.back()) * 60) return minuteChoices.back();
    // The strict comparison lets the earlier, shorter choice win a tie: 90 s is 30 s from both 1
    // and 2 minutes and gives 1.
    for (const auto choice : minuteChoices)
        if (std::abs(static_cast<double>(choice) * 60 - seconds) < std::abs(static_cast<double>(best) * 60 - seconds))
            best = choice;
    return best;
}

// The minutes must be settled before the switch, which computes rounds from them. A stored 4 lies
// midway between 3 and 5 and becomes 3.
void VidaPreferences::normalize() {
    // In doubles: any stored count of minutes stays defined.
    minutes = nearestMinutes(static_cast<double>(minutes) * 60);
    fourSevenEightRounds = std::clamp<std::int64_t>(fourSevenEightRounds, 1, roundsCap(BreathingMode::fourSevenEight));
    switch (mode) {
    // Only custom keeps the user's own lengths; the other cases replace them with the preset's. A
    // custom cycle of 12 s at 1 minute gets 5 rounds.
    case BreathingMode::custom: rhythm = rhythm.normalized().forMinutes(minutes, BreathingMode::custom); break;
    // Minutes play no part here: the round count is kept in its own field, so it survives a change
    // to another mode and back.
    case BreathingMode::fourSevenEight: rhythm = settings(BreathingMode::fourSevenEight, fourSevenEightRounds); break;
    case BreathingMode::calm:
    case BreathingMode::reset:
    case BreathingMode::box: rhythm = settings(mode).forMinutes(minutes, mode); break;
    }
    // Adding 0 turns -0 into 0, which the clamp would let through.
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) + 0.0 : 0.35;
    height = std::isfinite(height) ? std::clamp(height, 120.0, 1000.0) : 320.0;
}

bool VidaPreferences::takeHoldHint() {
    // The flag is set only when the hint is due, so asking during a rhythm without pauses does not
    // use it up.
    if (hasSeenHoldHint || !(rhythm.hold > 0 || rhythm.rest > 0)) return false;
    hasSeenHoldHint = true;
    return true;
}

bool VidaPreferences::takeMutedBeginHint() {
    if (!muted || hasSeenMutedBeginHint) return false;
    hasSeenMutedBeginHint = true;
    return true;
}

// The pointer to member lets one method serve both switches. Turning a switch off leaves muted as
// it is.
void VidaPreferences::setGuidance(bool VidaPreferences::*field, bool enabled) {
    this->*field = enabled;
    if (enabled) muted = false;
}

std::string VidaPreferences::encode() const {
    OrderedJson document = OrderedJson::object();
    document["rhythm"] = BreathingSessionStore::encodeSettings(rhythm);
    document["mode"] = std::string(toString(mode));
    document["minutes"] = minutes;
    document["fourSevenEightRounds"] = fourSevenEightRounds;
    document["voice"] = voice;
    document["breath"] = breath;
    document["muted"] = muted;
    document["volume"] = volume;
    document["height"] = height;
    document["reduceMotion"] = reduceMotion;
    document["hasSeenHoldHint"] = hasSeenHoldHint;
    document["hasSeenMutedBeginHint"] = hasSeenMutedBeginHint;
    return encodeJson(document, JsonStyle::compact);
}

std::optional<VidaPreferences> VidaPreferences::decode(std::string_view bytes) {
    const auto document = parseJson(bytes);
    if (!document) return std::nullopt;
    return decode(*document);
}

namespace {

/// Reads a present member with the reader, leaving the target alone when the key is missing or
/// null. A present value of another type fails the document.
template <typename Value, typename Reader>
bool readMember(const Json& document, const char* key, Value& target, Reader reader) {
    const Json* value = json_read::member(document, key);
    if (value == nullptr) return true;
    const auto read = reader(*value);
    if (!read) return false;
    target = *read;
    return true;
}

} // namespace

// Each key is read over a value that is already in place, so the order of the steps matters: the
// rhythm gives the default mode and the default minutes. The calm rhythm, 6 rounds of 10 s, gives
// 1 minute.
std::optional<VidaPreferences> VidaPreferences::decode(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    VidaPreferences result;
    // A missing key takes its value in key order, so a missing mode and minutes follow the rhythm.
    result.rhythm = settings(BreathingMode::calm);
    if (!readMember(document, "rhythm", result.rhythm, BreathingSessionStore::decodeSettings)) return std::nullopt;

    // Must follow the reading of the rhythm. Lengths that match no preset give custom, so a
    // document without a mode keeps its own rhythm.
    result.mode = result.rhythm.mode();
    const auto readMode = [](const Json& value) -> std::optional<BreathingMode> {
        const auto text = json_read::string(value);
        return text ? breathingModeFromString(*text) : std::nullopt;
    };
    if (!readMember(document, "mode", result.mode, readMode)) return std::nullopt;

    result.minutes = nearestMinutes(result.rhythm.totalDuration());
    // Overrides the member's initial true, which is meant for preferences that were never stored.
    result.muted = false;
    // The chain stops at the first value of the wrong type; the half-filled result is then
    // dropped, not returned.
    const bool complete =
        readMember(document, "minutes", result.minutes, json_read::int64) &&
        readMember(document, "fourSevenEightRounds", result.fourSevenEightRounds, json_read::int64) &&
        readMember(document, "voice", result.voice, json_read::boolean) &&
        readMember(document, "breath", result.breath, json_read::boolean) &&
        readMember(document, "muted", result.muted, json_read::boolean) &&
        readMember(document, "volume", result.volume, json_read::number) &&
        readMember(document, "height", result.height, json_read::number) &&
        readMember(document, "reduceMotion", result.reduceMotion, json_read::boolean) &&
        readMember(document, "hasSeenHoldHint", result.hasSeenHoldHint, json_read::boolean) &&
        readMember(document, "hasSeenMutedBeginHint", result.hasSeenMutedBeginHint, json_read::boolean);
    if (!complete) return std::nullopt;
    // With a preset mode this discards the stored lengths: mode box beside a calm rhythm comes out
    // as 4-4-4-4.
    result.normalize();
    return result;
}

} // namespace quillabode
