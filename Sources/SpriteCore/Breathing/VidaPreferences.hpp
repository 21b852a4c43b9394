#pragma once

#include "Breathing/BreathingSettings.hpp"
#include "Foundation/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Everything the user chooses for Vida. normalize() keeps the fields consistent: the rhythm always
/// follows the mode, and its rounds follow the minutes except in the 4-7-8 mode.
struct VidaPreferences {
    /// The session lengths offered, in minutes.
    static constexpr std::array<std::int64_t, 4> minuteChoices{1, 2, 3, 5};

    BreathingSettings rhythm = settings(BreathingMode::calm);
    BreathingMode mode = BreathingMode::calm;
    std::int64_t minutes = 1;
    std::int64_t fourSevenEightRounds = 4;
    bool voice = true;
    bool breath = false;
    /// A fresh Vida starts quiet; a stored document without "muted" means not muted.
    bool muted = true;
    double volume = 0.35;
    /// Height of Vida's art canvas on the desktop, in points.
    double height = 320;
    bool reduceMotion = false;
    bool hasSeenHoldHint = false;
    bool hasSeenMutedBeginHint = false;

    /// The entry of minuteChoices nearest to a length in seconds; ties keep the shorter one.
    static std::int64_t nearestMinutes(double seconds);

    /// Brings every field into range and rebuilds the rhythm from the mode.
    void normalize();
    /// True once, the first time it is asked while the rhythm has a hold or a rest.
    bool takeHoldHint();
    /// True once, the first time it is asked while muted.
    bool takeMutedBeginHint();
    /// Sets one of the guidance switches (voice or breath); turning one on also unmutes.
    void setGuidance(bool VidaPreferences::*field, bool enabled);
    /// 0 when muted, else the volume.
    double completionSoundVolume() const { return muted ? 0.0 : volume; }

    /// The compact JSON document, keys in field order. Throws JsonEncodingError on a number that is
    /// not finite, which normalised preferences never hold.
    std::string encode() const;
    /// Lenient about missing keys and out-of-range numbers, strict about types: a key of the wrong
    /// type, an unknown mode or an incomplete rhythm gives nullopt. The result is normalised.
    static std::optional<VidaPreferences> decode(std::string_view bytes);
    static std::optional<VidaPreferences> decode(const Json& document);

    bool operator==(const VidaPreferences&) const = default;
};

} // namespace quillabode
