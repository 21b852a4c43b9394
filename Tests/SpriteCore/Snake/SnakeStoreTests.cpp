/*
 * Checks how SnakeStore keeps the best score, sounds, speed, ramp and backdrop dim in a settings
 * store, and how it announces changes. Reads turn whatever is stored into a value in range and
 * post nothing; each write tested here goes to the settings first and then posts one notification
 * before returning. Two SnakeStore objects over the same settings therefore see each other's
 * writes at once. Most tests use a fresh Fixture, so the counts of posts and writes start from
 * zero.
 */
#include "Snake/SnakeStore.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

// Declaration order matters: the store is built from the settings and the centre, so both must
// come before it. The observer holds this object's address, so a Fixture must stay where it was
// built and not be copied.
struct Fixture {
    MemorySettingsStore defaults;
    NotificationCenter centre;
    SnakeStore store{defaults, centre};
    int posts = 0;
    Fixture() {
        centre.addObserver(quillabodeSnakePreferencesChanged, [this] { ++posts; });
    }
};

} // namespace

TEST(SnakeStore, KeysAndNotificationName) {
    EXPECT_STREQ(SnakeStore::bestKey, "snake.bestScore.v1");
    EXPECT_STREQ(SnakeStore::soundsKey, "snake.sounds.v1");
    EXPECT_STREQ(SnakeStore::speedKey, "snake.speed.v1");
    EXPECT_STREQ(SnakeStore::rampKey, "snake.rampAsEating.v1");
    EXPECT_STREQ(SnakeStore::dimKey, "snake.backdropDim.v1");
    EXPECT_STREQ(quillabodeSnakePreferencesChanged, "Quillabode.SnakePreferencesChanged");
}

// An absent key is not the same as an unusable value: with nothing stored the speed is 4, while a
// stored string or null reads as level 1 in the table below.
TEST(SnakeStore, DefaultsWhenNothingIsStored) {
    Fixture f;
    EXPECT_EQ(f.store.bestScore(), 0);
    EXPECT_TRUE(f.store.sounds());
    EXPECT_EQ(f.store.speed(), SnakeSpeed(4));
    EXPECT_TRUE(f.store.rampAsEating());
    EXPECT_DOUBLE_EQ(f.store.backdropDim(), 0.15);
    EXPECT_EQ(f.posts, 0);
}

TEST(SnakeStore, ReadsAreTypeSensitive) {
    // Each row: what is stored under a key, and what each reading of that key gives.
    struct Row {
        const char* name;
        Json stored;
        std::int64_t best, speed;
        bool flag;
        double dim;
    };
    // The same stored value is read under all five keys. For the score and the speed, anything
    // that is not a number counts as 0, which the speed then clamps to 1; fractions are cut, so
    // 0.5 gives 0 and 1, and whole doubles beyond 64 bits end at the nearest bound. The dim keeps
    // fractions, is held between 0 and 0.8, and falls back to 0.15 for non-numbers. A flag is
    // false for a stored false alone, so even 0 reads as true.
    const Row rows[] = {
        {"zero", Json(0), 0, 1, true, 0},
        {"negative", Json(-5), 0, 1, true, 0},
        {"minus one", Json(-1), 0, 1, true, 0},
        {"in range", Json(7), 7, 7, true, 0.8},
        {"beyond every range", Json(5000000), 4194304, 9, true, 0.8},
        {"fifteen", Json(15), 15, 9, true, 0.8},
        {"a fraction", Json(0.5), 0, 1, true, 0.5},
        {"a whole double", Json(3.0), 3, 3, true, 0.8},
        {"two as a double", Json(2.0), 2, 2, true, 0.8},
        {"minus one as a double", Json(-1.0), 0, 1, true, 0},
        {"a whole number beyond 64 bits", Json(1e30), 4194304, 9, true, 0.8},
        {"a negative one beyond 64 bits", Json(-1e30), 0, 1, true, 0},
        {"a string", Json("12"), 0, 1, true, 0.15},
        {"true", Json(true), 0, 1, true, 0.15},
        {"false", Json(false), 0, 1, false, 0.15},
        {"null", Json(nullptr), 0, 1, true, 0.15},
        {"an array", Json::array({3}), 0, 1, true, 0.15},
        {"an object", Json({{"level", 3}}), 0, 1, true, 0.15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        for (const char* key : {SnakeStore::bestKey, SnakeStore::soundsKey, SnakeStore::speedKey, SnakeStore::rampKey,
                                SnakeStore::dimKey}) {
            f.defaults.set(key, row.stored);
        }
        EXPECT_EQ(f.store.bestScore(), row.best);
        EXPECT_EQ(f.store.speed().level(), row.speed);
        EXPECT_EQ(f.store.sounds(), row.flag);
        EXPECT_EQ(f.store.rampAsEating(), row.flag);
        EXPECT_DOUBLE_EQ(f.store.backdropDim(), row.dim);
        EXPECT_EQ(f.posts, 0);
    }
}

TEST(SnakeStore, RecordKeepsTheBetterScoreAndAlwaysWritesAndPosts) {
    struct Row {
        std::optional<Json> stored;
        std::int64_t score;
        std::int64_t best;
    };
    // The result is the larger of the stored best, as a read would give it, and the new score,
    // held between 0 and 4194304. A stored 5000000 with score 1 gives 4194304; a stored "99"
    // counts as 0, so score 3 wins.
    const Row rows[] = {
        {Json(10), 3, 10},     {Json(10), 12, 12}, {Json(10), 10, 10},          {std::nullopt, 0, 0},
        {std::nullopt, -4, 0}, {Json(-5), -1, 0},  {Json(5000000), 1, 4194304}, {Json(1), 9000000, 4194304},
        {Json("99"), 3, 3},    {Json(true), 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored->dump() : "absent");
        SCOPED_TRACE(row.score);
        Fixture f;
        if (row.stored) f.defaults.set(SnakeStore::bestKey, *row.stored);
        std::vector<std::string> written;
        // Registered after the starting value is set, so that the list holds just the writes made
        // by record().
        f.defaults.addObserver([&](const std::string& key) { written.push_back(key); });
        EXPECT_EQ(f.store.record(row.score), row.best);
        // One write of the best key is expected even when the score does not beat the old one;
        // this also replaces a stored value that was out of range or of the wrong type.
        EXPECT_EQ(written, std::vector<std::string>{SnakeStore::bestKey});
        EXPECT_EQ(f.defaults.value(SnakeStore::bestKey), Json(row.best));
        EXPECT_EQ(f.store.bestScore(), row.best);
        EXPECT_EQ(f.posts, 1);
    }
}

TEST(SnakeStore, WritesStoreTypedValuesAndPostEvenWhenUnchanged) {
    Fixture f;
    // True is already the default, yet this call must still write the key and post.
    f.store.setSounds(true);
    EXPECT_EQ(f.defaults.value(SnakeStore::soundsKey), Json(true));
    f.store.setSounds(false);
    EXPECT_FALSE(f.store.sounds());
    f.store.setRampAsEating(false);
    EXPECT_EQ(f.defaults.value(SnakeStore::rampKey), Json(false));
    EXPECT_FALSE(f.store.rampAsEating());
    f.store.setSpeed(SnakeSpeed(7));
    EXPECT_EQ(f.defaults.value(SnakeStore::speedKey), Json(7));
    // Comparing JSON numbers ignores whether they are integers or doubles, so 7.0 would pass the
    // line above; the stored type needs its own check.
    EXPECT_TRUE(f.defaults.value(SnakeStore::speedKey)->is_number_integer());
    EXPECT_EQ(f.store.speed(), SnakeSpeed(7));
    f.store.setSpeed(SnakeSpeed(7));
    // Two sound writes, one ramp write and two speed writes make five, the repeated level 7
    // included.
    EXPECT_EQ(f.posts, 5);
}

TEST(SnakeStore, BackdropDimIsClampedBeforeItIsStored) {
    struct Row {
        double written, stored;
    };
    // The bounds are 0 and 0.8. Infinities go to the nearer bound, and NaN, which compares false
    // with everything, must end as 0 and not reach the settings.
    const Row rows[] = {
        {1.0, 0.8},
        {0.8, 0.8},
        {0.3, 0.3},
        {0, 0},
        {-0.2, 0},
        {std::numeric_limits<double>::infinity(), 0.8},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        Fixture f;
        f.store.setBackdropDim(row.written);
        // Stops the test here when no number was stored, since the next line dereferences the
        // result.
        ASSERT_TRUE(f.defaults.number(SnakeStore::dimKey));
        EXPECT_DOUBLE_EQ(*f.defaults.number(SnakeStore::dimKey), row.stored);
        EXPECT_DOUBLE_EQ(f.store.backdropDim(), row.stored);
        EXPECT_EQ(f.posts, 1);
    }
}

TEST(SnakeStore, ObserversHearTheWriteBeforeItReturnsAndTwoStoresAgree) {
    MemorySettingsStore defaults;
    NotificationCenter centre;
    SnakeStore game(defaults, centre);
    SnakeStore form(defaults, centre);
    std::vector<std::int64_t> seenByForm;
    // The observer reads through the other store, so it shows both that the value was written
    // before the post and that neither store keeps an old copy.
    centre.addObserver(quillabodeSnakePreferencesChanged, [&] { seenByForm.push_back(form.bestScore()); });
    game.record(8);
    // Heard synchronously, with the new value already readable.
    EXPECT_EQ(seenByForm, std::vector<std::int64_t>{8});
    form.setSpeed(SnakeSpeed(2));
    EXPECT_EQ(game.speed(), SnakeSpeed(2));
    form.setBackdropDim(0.4);
    EXPECT_DOUBLE_EQ(game.backdropDim(), 0.4);
    // One entry for each of the three writes, whichever store made it.
    EXPECT_EQ(seenByForm.size(), 3u);
}

TEST(SnakeStore, SurvivesADocumentRoundTripWithItsTypes) {
    // The speed must come back as an integer and the dim as a number once written out and read back.
    MemorySettingsStore defaults;
    NotificationCenter centre;
    SnakeStore store(defaults, centre);
    store.setSpeed(SnakeSpeed(9));
    store.setBackdropDim(0.5);
    store.setSounds(false);
    store.record(42);
    // Going through text drops the types held in memory, so only what the JSON itself carries can
    // reach the second store.
    MemorySettingsStore reloaded(Json::parse(defaults.document().dump()));
    SnakeStore again(reloaded, centre);
    EXPECT_EQ(again.speed(), SnakeSpeed(9));
    EXPECT_DOUBLE_EQ(again.backdropDim(), 0.5);
    EXPECT_FALSE(again.sounds());
    EXPECT_EQ(again.bestScore(), 42);
}
