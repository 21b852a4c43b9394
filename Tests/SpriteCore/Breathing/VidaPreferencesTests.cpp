/*
 * Checks the stored breathing preferences from single values up to the settings file. Normalising
 * snaps the minutes to a fixed choice and then derives the rhythm from mode and minutes; decoding
 * ends in the same normalised form, so encoding and decoding a normalised value gives it back.
 * VidaPreferencesStore writes that text as data under one key. When it cannot decode what it
 * finds, it keeps the value under a second key and returns defaults, so a later save cannot
 * destroy the user's choices. Between these come the one-shot hints, the rule that turning
 * guidance on unmutes, and the timed closing phrases.
 */
#include "Breathing/VidaEnding.hpp"
#include "Breathing/VidaPreferences.hpp"
#include "Breathing/VidaPreferencesStore.hpp"
#include "Foundation/SettingsStore.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

constexpr double preferenceNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double preferenceInfinity = std::numeric_limits<double>::infinity();
constexpr auto preferenceInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto preferenceInt64Min = std::numeric_limits<std::int64_t>::min();

// For documents that must decode. A failure is recorded with the text, and defaults are returned
// so the calling test can go on without an empty optional.
VidaPreferences decoded(const std::string& text) {
    const auto result = VidaPreferences::decode(std::string_view(text));
    EXPECT_TRUE(result.has_value()) << text;
    return result.value_or(VidaPreferences());
}

} // namespace

TEST(VidaPreferences, FreshDefaultsAreQuietCalmAndNormal) {
    VidaPreferences fresh;
    EXPECT_EQ(fresh.mode, BreathingMode::calm);
    EXPECT_EQ(fresh.rhythm, BreathingSettings(5, 0, 5, 6));
    EXPECT_EQ(fresh.rhythm.cycleDuration(), 10);
    EXPECT_EQ(fresh.minutes, 1);
    EXPECT_EQ(fresh.fourSevenEightRounds, 4);
    EXPECT_TRUE(fresh.voice);
    EXPECT_FALSE(fresh.breath);
    // Voice is on in a fresh value, but muted overrides it: the completion sound has volume 0
    // although the stored volume is 0.35.
    EXPECT_TRUE(fresh.muted);
    EXPECT_EQ(fresh.volume, 0.35);
    EXPECT_EQ(fresh.height, 320);
    EXPECT_FALSE(fresh.reduceMotion);
    EXPECT_FALSE(fresh.hasSeenHoldHint);
    EXPECT_FALSE(fresh.hasSeenMutedBeginHint);
    EXPECT_EQ(fresh.completionSoundVolume(), 0);
    const VidaPreferences copy = fresh;
    // Defaults must already be in normal form; otherwise merely loading and saving them would
    // change them.
    fresh.normalize();
    EXPECT_EQ(fresh, copy);
    EXPECT_EQ(VidaPreferences::minuteChoices, (std::array<std::int64_t, 4>{1, 2, 3, 5}));
}

TEST(VidaPreferences, NearestMinutes) {
    // The choices are 60, 120, 180 and 300 s, so the midpoints are 90, 150 and 240, and a tie goes
    // to the shorter one. Infinity counts as no usable length and gives 1, whereas the huge but
    // finite 1e300 gives the longest choice.
    const std::pair<double, std::int64_t> rows[] = {{60, 1},
                                                    {89.9, 1},
                                                    {90, 1},
                                                    {90.1, 2},
                                                    {128, 2},
                                                    {150, 2},
                                                    {151, 3},
                                                    {240, 3},
                                                    {241, 5},
                                                    {10000, 5},
                                                    {0, 1},
                                                    {-500, 1},
                                                    {preferenceNaN, 1},
                                                    {preferenceInfinity, 1},
                                                    {-preferenceInfinity, 1},
                                                    {1e300, 5}};
    for (const auto& [seconds, minutes] : rows)
        EXPECT_EQ(VidaPreferences::nearestMinutes(seconds), minutes) << seconds;
}

// Minutes are settled first, because the rounds depend on them: 4 minutes lies midway between 3
// and 5, becomes 3, and calm then gets 180 / 10 = 18 rounds.
TEST(VidaPreferences, NormalizingFollowsTheMode) {
    struct Row {
        const char* name;
        BreathingMode mode;
        BreathingSettings rhythm;
        std::int64_t minutes, fourSevenEightRounds;
        BreathingSettings expectedRhythm;
        std::int64_t expectedMinutes, expectedFourSevenEightRounds;
    };
    // These edits go straight into the fields and stay unclamped until the preferences are
    // normalised. In custom mode the 3.3 s hold becomes 3.5, the cycle is 19.5 s, and 2 minutes
    // need 120 / 19.5, rounded up to 7 rounds.
    BreathingSettings customEdit = settings(BreathingMode::custom);
    customEdit.inhale = 7, customEdit.hold = 3.3, customEdit.exhale = 9;
    BreathingSettings wild;
    // The same broken rhythm is used under two modes. Box discards it for the preset lengths;
    // custom repairs it to 8 s in and 5 s out, a 13 s cycle, so one minute takes 5 rounds.
    wild.inhale = 50, wild.sip = -3, wild.rounds = 0;
    // In 4-7-8 mode the rounds come from their own field, held to 1 to 8, and the minutes are kept
    // though they have no effect on the rhythm: 5 minutes with 12 rounds asked for gives 8 rounds,
    // and the minutes stay 5.
    const Row rows[] = {
        {"calm, 3 minutes", BreathingMode::calm, settings(BreathingMode::calm), 3, 4, BreathingSettings(5, 0, 5, 18), 3,
         4},
        {"box, 5 minutes", BreathingMode::box, settings(BreathingMode::box), 5, 4, BreathingSettings(4, 4, 4, 19, 4), 5,
         4},
        {"a tie keeps the shorter length", BreathingMode::calm, settings(BreathingMode::calm), 4, 4,
         BreathingSettings(5, 0, 5, 18), 3, 4},
        {"10 minutes is 5", BreathingMode::reset, settings(BreathingMode::reset), 10, 4,
         BreathingSettings(3, 0, 6, 30, 0, 1), 5, 4},
        {"no minutes is 1", BreathingMode::calm, settings(BreathingMode::calm), 0, 4, BreathingSettings(5, 0, 5, 6), 1,
         4},
        {"huge minutes", BreathingMode::calm, settings(BreathingMode::calm), preferenceInt64Max, 4,
         BreathingSettings(5, 0, 5, 30), 5, 4},
        {"most negative minutes", BreathingMode::calm, settings(BreathingMode::calm), preferenceInt64Min, 4,
         BreathingSettings(5, 0, 5, 6), 1, 4},
        {"a preset replaces stored lengths", BreathingMode::box, wild, 1, 4, BreathingSettings(4, 4, 4, 4, 4), 1, 4},
        {"4-7-8 ignores the minutes", BreathingMode::fourSevenEight, settings(BreathingMode::calm), 5, 12,
         BreathingSettings(4, 7, 8, 8), 5, 8},
        {"4-7-8 with no rounds", BreathingMode::fourSevenEight, settings(BreathingMode::calm), 2, -1,
         BreathingSettings(4, 7, 8, 1), 2, 1},
        {"custom keeps the user's lengths", BreathingMode::custom, customEdit, 2, 4, BreathingSettings(7, 3.5, 9, 7), 2,
         4},
        {"custom clamps the user's lengths", BreathingMode::custom, wild, 1, 4, BreathingSettings(8, 0, 5, 5), 1, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VidaPreferences preferences;
        preferences.mode = row.mode;
        preferences.rhythm = row.rhythm;
        preferences.minutes = row.minutes;
        preferences.fourSevenEightRounds = row.fourSevenEightRounds;
        preferences.normalize();
        EXPECT_EQ(preferences.rhythm, row.expectedRhythm);
        EXPECT_EQ(preferences.minutes, row.expectedMinutes);
        EXPECT_EQ(preferences.fourSevenEightRounds, row.expectedFourSevenEightRounds);
        EXPECT_EQ(preferences.mode, row.mode);
    }
}

TEST(VidaPreferences, NormalizingClampsVolumeAndHeight) {
    // Volume is held to 0 to 1 and height to 120 to 1000. Values that are not finite take the
    // defaults 0.35 and 320 instead of a limit, so negative infinity as a height is 320, not 120.
    const std::tuple<double, double, double, double> rows[] = {{-1, 0, 50, 120},
                                                               {2, 1, 5000, 1000},
                                                               {preferenceNaN, 0.35, preferenceNaN, 320},
                                                               {preferenceInfinity, 0.35, -preferenceInfinity, 320},
                                                               {0.5, 0.5, 640, 640},
                                                               {-0.0, 0, 120, 120}};
    for (const auto& [volume, expectedVolume, height, expectedHeight] : rows) {
        SCOPED_TRACE(::testing::Message() << volume << " " << height);
        VidaPreferences preferences;
        preferences.volume = volume;
        preferences.height = height;
        preferences.normalize();
        EXPECT_EQ(preferences.volume, expectedVolume);
        EXPECT_FALSE(std::signbit(preferences.volume));
        EXPECT_EQ(preferences.height, expectedHeight);
    }
}

// A missing key gets a value of its own and the result is then normalised, so a number out of
// range is clamped and does not fail the document: volume 2 becomes 1.
TEST(VidaPreferences, DecodingIsLenientAboutMissingKeys) {
    const auto loud = decoded(R"({"volume": 2})");
    EXPECT_EQ(loud.volume, 1);
    EXPECT_TRUE(loud.voice);
    EXPECT_FALSE(loud.muted); // missing means not muted, unlike a fresh value
    EXPECT_EQ(loud.mode, BreathingMode::calm);
    EXPECT_EQ(loud.minutes, 1);
    EXPECT_EQ(loud.rhythm, BreathingSettings(5, 0, 5, 6));

    // The mode and minutes follow the stored rhythm: 128 s is nearest to 2 minutes, which is 8 rounds of box.
    const auto box = decoded(R"({"rhythm": {"inhale": 4, "hold": 4, "exhale": 4, "rounds": 8, "rest": 4}})");
    EXPECT_EQ(box.mode, BreathingMode::box);
    EXPECT_EQ(box.minutes, 2);
    EXPECT_EQ(box.rhythm, BreathingSettings(4, 4, 4, 8, 4));

    // null counts as missing.
    const auto nulls = decoded(R"({"mode": null, "muted": null, "minutes": null, "rhythm": null, "volume": null})");
    EXPECT_EQ(nulls.mode, BreathingMode::calm);
    EXPECT_FALSE(nulls.muted);
    EXPECT_EQ(nulls.volume, 0.35);

    // Unknown keys are ignored; a whole-valued number is a count.
    const auto extra = decoded(R"({"minutes": 3.0, "colour": "blue", "fourSevenEightRounds": 6})");
    EXPECT_EQ(extra.minutes, 3);
    EXPECT_EQ(extra.fourSevenEightRounds, 6);
    // The rounds come from the minutes even without a stored rhythm: 3 minutes of calm is 180 / 10
    // = 18. The 4-7-8 rounds are kept at 6 although that mode is not in use.
    EXPECT_EQ(extra.rhythm.rounds, 18);

    // The largest int64 is still a valid count and is brought down to 5 minutes. A number beyond
    // that range, such as 1e20, fails the document instead.
    const auto huge = decoded(R"({"minutes": 9223372036854775807, "height": 1e300})");
    EXPECT_EQ(huge.minutes, 5);
    EXPECT_EQ(huge.height, 1000);
}

TEST(VidaPreferences, OneWrongTypeFailsTheWholeDocument) {
    // Types are not converted: 1 is no boolean, "2" is no count, and 2.5 is no whole number. A
    // mode name that is not known fails as well, unlike an unknown key, and a rhythm without
    // rounds is not filled in. One such value gives no result at all, not a partly filled one.
    const char* rows[] = {
        R"({"volume": "loud"})",
        R"({"muted": 1})",
        R"({"voice": "true"})",
        R"({"minutes": 2.5})",
        R"({"minutes": 1e20})",
        R"({"minutes": "2"})",
        R"({"fourSevenEightRounds": true})",
        R"({"mode": "fast"})",
        R"({"mode": 1})",
        R"({"rhythm": {"inhale": 4, "hold": 0, "exhale": 6}})",
        R"({"rhythm": {"inhale": 4, "hold": 0, "exhale": 6, "rounds": 6.5}})",
        R"({"rhythm": [4, 0, 6, 6]})",
        R"({"height": false})",
        R"([])",
        R"("calm")",
        R"({"volume": )",
        "",
    };
    for (const char* text : rows)
        EXPECT_EQ(VidaPreferences::decode(std::string_view(text)), std::nullopt) << text;
}

TEST(VidaPreferences, EncodesEveryKeyInOrderAndRoundTrips) {
    VidaPreferences preferences;
    preferences.mode = BreathingMode::custom;
    preferences.rhythm = BreathingSettings(6.5, 1, 7, 9, 0.5, 0.5);
    preferences.minutes = 2;
    preferences.fourSevenEightRounds = 7;
    preferences.voice = false;
    preferences.breath = true;
    preferences.muted = false;
    preferences.volume = 0.8;
    preferences.height = 410;
    preferences.reduceMotion = true;
    preferences.hasSeenHoldHint = true;
    // Normalising before encoding is what makes the round trip comparable, since decoding
    // normalises too. The 9 rounds given above become 8 here: the cycle is 15.5 s, and 120 / 15.5
    // rounds up to 8.
    preferences.normalize();

    const std::string text = preferences.encode();
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    std::vector<std::string> keys;
    // Parsed into an OrderedJson so that the keys are compared in the order they were written.
    const OrderedJson document = OrderedJson::parse(text);
    for (const auto& item : document.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rhythm", "mode", "minutes", "fourSevenEightRounds", "voice", "breath",
                                              "muted", "volume", "height", "reduceMotion", "hasSeenHoldHint",
                                              "hasSeenMutedBeginHint"}));
    EXPECT_EQ(VidaPreferences::decode(std::string_view(text)), preferences);
    // Fresh defaults survive only because every key is written out. A missing muted key would be
    // read back as false, while a fresh value is muted.
    EXPECT_EQ(VidaPreferences::decode(std::string_view(VidaPreferences().encode())), VidaPreferences());

    // Set after normalising, so that the NaN reaches the encoder. Encoding does not repair values;
    // it throws.
    preferences.volume = preferenceNaN;
    EXPECT_THROW(preferences.encode(), JsonEncodingError);
}

// Taking a hint answers whether to show it now and marks it as seen in the same call. When the
// condition is not met, the mark stays unset, so the hint is still available later.
TEST(VidaPreferences, HintsAreOneShot) {
    VidaPreferences calm;
    EXPECT_FALSE(calm.takeHoldHint());
    EXPECT_FALSE(calm.hasSeenHoldHint);

    VidaPreferences box;
    box.mode = BreathingMode::box;
    // Setting the mode alone leaves the calm rhythm, which has no hold; normalising brings in the
    // box lengths that the hint is about.
    box.normalize();
    EXPECT_TRUE(box.takeHoldHint());
    EXPECT_TRUE(box.hasSeenHoldHint);
    EXPECT_FALSE(box.takeHoldHint());

    // A rest alone also counts.
    VidaPreferences resting;
    resting.mode = BreathingMode::custom;
    resting.rhythm = BreathingSettings(4, 0, 6, 5, 2);
    resting.normalize();
    EXPECT_TRUE(resting.takeHoldHint());

    VidaPreferences muted;
    muted.muted = false;
    EXPECT_FALSE(muted.takeMutedBeginHint());
    EXPECT_FALSE(muted.hasSeenMutedBeginHint);
    // The call made while unmuted did not use up the hint, so it is still given once the
    // preferences are muted.
    muted.muted = true;
    EXPECT_TRUE(muted.takeMutedBeginHint());
    EXPECT_FALSE(muted.takeMutedBeginHint());
    EXPECT_TRUE(muted.hasSeenMutedBeginHint);
}

TEST(VidaPreferences, TurningGuidanceOnUnmutes) {
    VidaPreferences preferences;
    // The guidance to change is passed as a pointer to member, so one method serves both voice and
    // breath. Switching one off leaves muted as it is; switching one on clears it, as otherwise
    // nothing would be heard.
    preferences.setGuidance(&VidaPreferences::voice, false);
    EXPECT_FALSE(preferences.voice);
    EXPECT_TRUE(preferences.muted);
    preferences.setGuidance(&VidaPreferences::breath, true);
    EXPECT_TRUE(preferences.breath);
    EXPECT_FALSE(preferences.muted);
    EXPECT_EQ(preferences.completionSoundVolume(), 0.35);
    preferences.muted = true;
    EXPECT_EQ(preferences.completionSoundVolume(), 0);
}

TEST(VidaEnding, PhrasesAtTheirBoundaries) {
    // Each phrase covers its start but not its end: "Rest here" runs from 0 up to 2.4 and "Back to
    // it" from 2.4 up to 4.0. Before, after and at NaN there is no phrase.
    const std::pair<double, std::optional<std::string_view>> rows[] = {
        {-0.1, std::nullopt},  {0, "Rest here"},    {2.399, "Rest here"}, {2.4, "Back to it"},
        {3.999, "Back to it"}, {4.0, std::nullopt}, {100, std::nullopt},  {preferenceNaN, std::nullopt}};
    for (const auto& [elapsed, phrase] : rows)
        EXPECT_EQ(VidaEnding::phrase(elapsed), phrase) << elapsed;
    EXPECT_EQ(VidaEnding::restDuration, 2.4);
    EXPECT_EQ(VidaEnding::totalDuration, 4.0);
}

TEST(VidaPreferencesStore, StoresADataValueAndReadsItBack) {
    MemorySettingsStore defaults;
    VidaPreferencesStore store(defaults);
    LogCapture log;
    // Loading from an empty store returns defaults without writing them, so the key stays absent
    // until something is saved.
    EXPECT_EQ(store.load(), VidaPreferences());
    EXPECT_FALSE(defaults.contains(VidaPreferencesStore::key));

    VidaPreferences preferences;
    preferences.mode = BreathingMode::box;
    preferences.minutes = 3;
    preferences.muted = false;
    preferences.normalize();
    EXPECT_TRUE(store.save(preferences));
    EXPECT_EQ(defaults.data(VidaPreferencesStore::key), preferences.encode());
    // The value is stored as data, not as a text setting, so reading the same key as a string
    // finds nothing.
    EXPECT_FALSE(defaults.string(VidaPreferencesStore::key));
    EXPECT_EQ(store.load(), preferences);
    EXPECT_TRUE(log.lines().empty());

    // A value that cannot be encoded makes save return false and leaves the earlier one in place:
    // the height read back is still 320.
    preferences.height = preferenceNaN;
    EXPECT_FALSE(store.save(preferences));
    EXPECT_EQ(store.load().height, 320);
}

TEST(VidaPreferencesStore, AnUndecodableValueIsKeptBeforeDefaultsReplaceIt) {
    const std::string damaged = R"({"mode":"box","minutes":5,"muted":false,"volume":"0.8","height":500})";
    // Three ways to be undecodable: well-formed JSON with one field of the wrong type, a setting
    // that is text and not data, and data that is not JSON. All are kept exactly as found.
    const Json stored[] = {SettingsStore::encodeData(damaged), Json("a text, not data"),
                           SettingsStore::encodeData("\xff not json")};
    for (const auto& value : stored) {
        SCOPED_TRACE(value.dump());
        MemorySettingsStore defaults(Json::object({{VidaPreferencesStore::key, value}}));
        VidaPreferencesStore store(defaults);
        LogCapture log;
        const auto preferences = store.load();
        // The box mode and 5 minutes in the first value could be read on their own, but the result
        // is all defaults and not a mixture.
        EXPECT_EQ(preferences, VidaPreferences());
        EXPECT_EQ(defaults.value(VidaPreferencesStore::corruptKey), value);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(VidaPreferencesStore::corruptKey));

        // The owner writes the defaults back; the user's choices stay recoverable.
        ASSERT_TRUE(store.save(preferences));
        EXPECT_EQ(store.load(), VidaPreferences());
        EXPECT_EQ(defaults.value(VidaPreferencesStore::corruptKey), value);
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(VidaPreferencesStore, KeptCopySurvivesTheSettingsFile) {
    TemporaryFolder folder;
    const std::string damaged = R"({"volume":"0.8"})";
    {
        // Nothing here runs the scheduler, so the next block can see the value only if it is in
        // the file once this store is gone. The scheduler is declared first and so is destroyed
        // after the store.
        ManualScheduler scheduler;
        JsonSettingsStore defaults(folder / "defaults.json", scheduler);
        defaults.setData(VidaPreferencesStore::key, damaged);
    }
    {
        ManualScheduler scheduler;
        JsonSettingsStore defaults(folder / "defaults.json", scheduler);
        VidaPreferencesStore store(defaults);
        // The load runs before the save, and it puts the damaged value aside. Only then do the
        // defaults take over the main key.
        store.save(store.load());
    }
    ManualScheduler scheduler;
    JsonSettingsStore defaults(folder / "defaults.json", scheduler);
    EXPECT_EQ(defaults.data(VidaPreferencesStore::corruptKey), damaged);
    EXPECT_EQ(VidaPreferences::decode(std::string_view(*defaults.data(VidaPreferencesStore::key))), VidaPreferences());
}

// Each different damaged value gets a slot of its own, numbered from -2 after the first, so a
// later one never overwrites an earlier copy. The defaults saved in between do not clear the
// slots.
TEST(VidaPreferencesStore, ASecondDamagedValueKeepsTheFirstCopy) {
    MemorySettingsStore defaults;
    VidaPreferencesStore store(defaults);
    const auto first = SettingsStore::encodeData(R"({"volume":"0.8"})");
    const auto second = SettingsStore::encodeData(R"({"mode":"unknown"})");
    const auto third = Json("not data");

    defaults.set(VidaPreferencesStore::key, first);
    EXPECT_EQ(store.load(), VidaPreferences());
    ASSERT_TRUE(store.save(VidaPreferences()));
    defaults.set(VidaPreferencesStore::key, second);
    LogCapture log;
    EXPECT_EQ(store.load(), VidaPreferences());
    defaults.set(VidaPreferencesStore::key, third);
    EXPECT_EQ(store.load(), VidaPreferences());
    // The same value again is not kept twice.
    EXPECT_EQ(store.load(), VidaPreferences());

    const std::string kept = VidaPreferencesStore::corruptKey;
    EXPECT_EQ(defaults.value(kept), first);
    EXPECT_EQ(defaults.value(kept + "-2"), second);
    EXPECT_EQ(defaults.value(kept + "-3"), third);
    // The third value was loaded twice and still sits under the main key; without the comparison
    // against what is already kept, each load would add another copy.
    EXPECT_FALSE(defaults.contains(kept + "-4"));
    EXPECT_TRUE(log.contains(kept + "-2"));
}
