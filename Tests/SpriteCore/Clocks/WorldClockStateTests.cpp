/*
 * Checks the world clock's list of cities, its pins and its home, and how they are read from and
 * written to a settings store. Most states here are built through withCities, which passes UTC as
 * the system zone and by default sets no home, so UTC is the home until setHome picks another. The
 * same cleaning rules are met on construction, on load and after changes: identifiers become
 * canonical, unknown or repeated ones go, and a pin must be an added city other than the home.
 * Several tests apply a chain of calls to one state, so their steps depend on the order in which
 * they stand.
 */
#include "Clocks/WorldClockCatalog.hpp"
#include "Clocks/WorldClockState.hpp"
#include "Clocks/WorldClockStore.hpp"
#include "Foundation/SettingsStore.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

using Strings = std::vector<std::string>;

// A name that is not found fails the test but does not stop it. The fallback to UTC keeps the
// empty optional from being dereferenced.
TimeZone zone(const char* name) {
    auto named = TimeZone::named(name);
    EXPECT_TRUE(named) << name;
    return named ? *named : TimeZone::utc();
}

const TimeZone utc = TimeZone::utc();
// Two moments half a year apart, because some zones change their offset: St John's is at -3:30 in
// winter and -2:30 in summer.
const Date winter = TimeZone::utc().date(2026, 1, 15, 12);
const Date summer = TimeZone::utc().date(2026, 7, 15, 12);
// A city identifier holds zone, name and region, divided by bars. Mumbai shares its zone with the
// plain identifier Asia/Kolkata, so the tests can tell a city from its zone.
const char* const mumbai = "Asia/Kolkata|Mumbai|Maharashtra, India";

WorldClockState withCities(Strings cities, Strings pins = {}, std::optional<std::string> home = std::nullopt) {
    return WorldClockState(std::move(home), std::move(cities), std::move(pins), utc);
}

} // namespace

// The second London, the unknown Mars/Base and the number 42 are dropped without spoiling the rest
// of the list. Of the pins, Asia/Kolkata goes because it is the home once Asia/Calcutta is made
// canonical, and Paris goes because it is not among the cities.
TEST(WorldClockStore, LoadsTheStoredExampleCleaned) {
    MemorySettingsStore defaults;
    defaults.setData("clocks", R"({"homeTimeZoneIdentifier":"Asia/Calcutta",
        "cityIdentifiers":["Europe/London","Europe/London","Mars/Base",42,"Asia/Tokyo"],
        "pinnedTimeZoneIdentifiers":["Asia/Tokyo","Asia/Kolkata","Europe/London","Europe/Paris"]})");
    const auto state = WorldClockStore(defaults, "clocks").load(utc);
    EXPECT_EQ(state.homeTimeZoneIdentifier, "Asia/Kolkata");
    EXPECT_EQ(state.cityIdentifiers, (Strings{"Europe/London", "Asia/Tokyo"}));
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo", "Europe/London"}));
    EXPECT_FALSE(state.defaultFacesApplied);
}

TEST(WorldClockStore, UnreadableValuesLoadAsTheDefaultStateAndStayStored) {
    const char* values[] = {"not json", "[1,2]", "\"text\"", ""};
    for (const char* value : values) {
        MemorySettingsStore defaults;
        defaults.setData("clocks", value);
        EXPECT_EQ(WorldClockStore(defaults, "clocks").load(utc), WorldClockState()) << value;
        // Loading must not write the default state back, or one failed read would destroy what the
        // user had stored.
        EXPECT_EQ(defaults.data("clocks"), value);
    }
    // A text where a data value belongs, and odd member types, read as absent.
    MemorySettingsStore defaults;
    defaults.setString("clocks", R"({"cityIdentifiers":["Asia/Tokyo"]})");
    EXPECT_EQ(WorldClockStore(defaults, "clocks").load(utc), WorldClockState());
    defaults.setData("clocks", R"({"homeTimeZoneIdentifier":7,"cityIdentifiers":{"a":"Asia/Tokyo"},
        "pinnedTimeZoneIdentifiers":[[["Asia/Tokyo"]],{"x":[1]},null,"Asia/Tokyo"],"defaultFacesApplied":"yes"})");
    const auto state = WorldClockStore(defaults, "clocks").load(utc);
    EXPECT_FALSE(state.homeTimeZoneIdentifier);
    EXPECT_TRUE(state.cityIdentifiers.empty());
    // The last pin is a proper string, yet it does not survive: cityIdentifiers was an object and
    // read as empty, and a pin needs its city in that list.
    EXPECT_TRUE(state.pinnedTimeZoneIdentifiers.empty());
    EXPECT_FALSE(state.defaultFacesApplied);
}

TEST(WorldClockStore, SavesCompactJsonWithoutAHomeWhenFollowingTheSystem) {
    MemorySettingsStore defaults;
    const WorldClockStore store(defaults, WorldClockStore::standardKey);
    auto state = withCities({"Asia/Tokyo", "Asia/Saigon"}, {"Asia/Tokyo"});
    state.defaultFacesApplied = true;
    // The result of save converts to true on failure, so a false value here means that the state
    // was written.
    ASSERT_FALSE(store.save(state, utc));
    // The key is spelled out instead of taken from standardKey. If the constant changed, states
    // saved under the present key would no longer be found, and this line would fail.
    const auto json = parseJson(*defaults.data("clock.worldClocks.v1"));
    ASSERT_TRUE(json);
    // A missing home is how the stored form says that the system zone is followed. Writing the
    // current zone instead would fix the home to it on the next load.
    EXPECT_FALSE(json->contains("homeTimeZoneIdentifier"));
    EXPECT_EQ((*json)["cityIdentifiers"], Json({"Asia/Tokyo", "Asia/Ho_Chi_Minh"}));
    EXPECT_EQ((*json)["defaultFacesApplied"], true);
    EXPECT_EQ(store.load(utc), state);

    ASSERT_TRUE(state.setHome("Asia/Calcutta", utc));
    ASSERT_FALSE(store.save(state, utc));
    EXPECT_EQ((*parseJson(*defaults.data("clock.worldClocks.v1")))["homeTimeZoneIdentifier"], "Asia/Kolkata");
}

// All four cities could be pinned, so the limit alone decides, and the first two in the given
// order stay.
TEST(WorldClockState, KeepsAtMostTwoPinsOfAddedCitiesOtherThanHome) {
    const auto state = withCities({"Asia/Tokyo", "Europe/Paris", "Europe/London", "America/Chicago"},
                                  {"Asia/Tokyo", "Europe/Paris", "Europe/London", "America/Chicago"});
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo", "Europe/Paris"}));
    // UTC is home here: never a pin, though it stays listed.
    const auto home = withCities({"Etc/UTC", "Asia/Tokyo"}, {"Etc/UTC", "Asia/Tokyo"});
    EXPECT_EQ(home.cityIdentifiers, (Strings{"Etc/UTC", "Asia/Tokyo"}));
    EXPECT_EQ(home.pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo"}));
}

// The cases run in order on one state that starts with both slots taken. UTC and Chicago report
// their own reasons and not limitReached, so those checks come before the limit. London is refused
// at first, and is accepted at the end because Tokyo was unpinned just before it.
TEST(WorldClockState, PinResults) {
    auto state = withCities({"Asia/Tokyo", "Europe/Paris", "Europe/London", "Etc/UTC"}, {"Asia/Tokyo", "Europe/Paris"});
    struct Case {
        const char* identifier;
        bool pinned;
        WorldClockPinResult result;
    };
    const Case cases[] = {
        {"Europe/London", true, WorldClockPinResult::limitReached},
        {"Etc/UTC", true, WorldClockPinResult::homeCity},
        {"America/Chicago", true, WorldClockPinResult::cityNotAdded},
        {"Mars/Base", true, WorldClockPinResult::cityNotAdded},
        {"Europe/London", false, WorldClockPinResult::unchanged},
        {"Asia/Tokyo", true, WorldClockPinResult::unchanged},
        {"Asia/Tokyo", false, WorldClockPinResult::unpinned},
        {"Europe/London", true, WorldClockPinResult::pinned},
    };
    for (const auto& c : cases)
        EXPECT_EQ(state.setPinned(c.identifier, c.pinned, utc), c.result) << c.identifier << " " << c.pinned;
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Europe/Paris", "Europe/London"}));
}

// The Boolean results tell whether the requested change took place. The home can be neither added
// nor removed as a city, Asia/Calcutta is stored as Asia/Kolkata and so blocks a second addition,
// and resetHome has nothing to do while no home is chosen.
TEST(WorldClockState, HomeRules) {
    auto state = withCities({"Etc/UTC", "Asia/Tokyo"});
    EXPECT_FALSE(state.addCity("Etc/UTC", utc));
    EXPECT_FALSE(state.removeCity("Etc/UTC", utc));
    EXPECT_TRUE(state.addCity("Asia/Calcutta", utc));
    EXPECT_FALSE(state.addCity("Asia/Kolkata", utc));
    EXPECT_FALSE(state.resetHome(utc));

    ASSERT_EQ(state.setPinned("Asia/Tokyo", true, utc), WorldClockPinResult::pinned);
    EXPECT_TRUE(state.setHome("Asia/Tokyo", utc));
    // Becoming the home costs Tokyo its pin, but it stays in the city list.
    EXPECT_TRUE(state.pinnedTimeZoneIdentifiers.empty());
    EXPECT_EQ(state.cityIdentifiers, (Strings{"Etc/UTC", "Asia/Tokyo", "Asia/Kolkata"}));

    // The same home again changes nothing but still cleans the lists.
    state.pinnedTimeZoneIdentifiers = {"Asia/Tokyo", "Asia/Kolkata"};
    EXPECT_FALSE(state.setHome("Asia/Tokyo", utc));
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Asia/Kolkata"}));

    // Text that names no place changes nothing at all, not even the cleaning.
    state.pinnedTimeZoneIdentifiers = {"Asia/Tokyo"};
    const auto before = state;
    EXPECT_FALSE(state.setHome("Mars/Base", utc));
    EXPECT_EQ(state, before);

    EXPECT_TRUE(state.resetHome(utc));
    EXPECT_TRUE(state.followsSystemTimeZone());
    // This pin was assigned directly while Tokyo was the home. It survives because resetHome makes
    // UTC the home, and Tokyo is then an ordinary added city again.
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo"}));
}

// With a city identifier as home, the zone comes from its first part while the name stays Mumbai,
// not Kolkata. The pin and removal rules compare the whole identifier.
TEST(WorldClockState, ACityHomeIsThatCityInItsZone) {
    auto state = withCities({"Asia/Tokyo"});
    ASSERT_TRUE(state.addCity(mumbai, utc));
    ASSERT_EQ(state.setPinned(mumbai, true, utc), WorldClockPinResult::pinned);
    ASSERT_TRUE(state.setHome(mumbai, utc));
    EXPECT_EQ(state.homeTimeZone(utc).identifier(), "Asia/Kolkata");
    EXPECT_EQ(state.homeCity(utc).name, "Mumbai");
    EXPECT_TRUE(state.pinnedTimeZoneIdentifiers.empty());
    EXPECT_EQ(state.setPinned(mumbai, true, utc), WorldClockPinResult::homeCity);
    EXPECT_FALSE(state.removeCity(mumbai, utc));
    EXPECT_EQ(state.desktopCities(utc).front().identifier, mumbai);
}

TEST(WorldClockState, DefaultFacesFollowTheHomesOffset) {
    struct Case {
        const char* zone;
        Date at;
        const char* west;
        const char* east;
    };
    // The rows marked "exactly" lie on the lower edge of an offset band and belong to the band
    // that starts there. St John's shows both sides: -2:30 gives the same pair as London, while
    // -3:30 gives the same pair as New York.
    const Case cases[] = {
        {"America/St_Johns", summer, "America/New_York", "Asia/Singapore"}, // exactly -2:30
        {"America/St_Johns", winter, "Asia/Tokyo", "Europe/London"},        // -3:30
        {"America/New_York", winter, "Asia/Tokyo", "Europe/London"},
        {"Europe/London", winter, "America/New_York", "Asia/Singapore"},
        {"Europe/Moscow", winter, "Europe/London", "Asia/Tokyo"}, // exactly +3
        {"Asia/Kolkata", winter, "Europe/London", "Asia/Tokyo"},
        {"Asia/Bangkok", winter, "Europe/London", "Australia/Sydney"}, // exactly +7
        {"Asia/Tokyo", winter, "Europe/London", "Australia/Sydney"},
        {"Australia/Brisbane", winter, "Europe/London", "America/Los_Angeles"}, // exactly +10
        {"Pacific/Kiritimati", winter, "Europe/London", "America/Los_Angeles"}, // +14
    };
    for (const auto& c : cases) {
        const auto faces = WorldClockState::defaultFaces(zone(c.zone), c.at);
        EXPECT_EQ(faces.west, c.west) << c.zone;
        EXPECT_EQ(faces.east, c.east) << c.zone;
    }
    // -9000 seconds is -2:30. A fixed offset gets the same western face as St John's in summer, so
    // the offset counts and not the name of the zone.
    EXPECT_EQ(WorldClockState::defaultFaces(*TimeZone::fixed(-9000), winter).west, "America/New_York");
}

TEST(WorldClockState, DefaultFacesAreOfferedOnce) {
    // 19800 seconds is +5:30, which lies in the band from +3 up to +7 and so gives London and
    // Tokyo.
    const TimeZone india = *TimeZone::fixed(19800);
    WorldClockState state;
    state.normalize(india);
    EXPECT_TRUE(state.applyDefaultFacesIfNeeded(india, winter));
    EXPECT_EQ(state.cityIdentifiers, (Strings{"Europe/London", "Asia/Tokyo"}));
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Europe/London", "Asia/Tokyo"}));
    // The first call set defaultFacesApplied, and that flag turns later calls away, whatever the
    // pins are by then.
    EXPECT_FALSE(state.applyDefaultFacesIfNeeded(india, winter));

    // Removing both pins later never brings them back.
    state.setPinned("Europe/London", false, india);
    state.setPinned("Asia/Tokyo", false, india);
    EXPECT_FALSE(state.applyDefaultFacesIfNeeded(india, winter));
    EXPECT_TRUE(state.pinnedTimeZoneIdentifiers.empty());

    // A state that already has a pin only gains the flag.
    auto pinned = withCities({"Europe/Paris"}, {"Europe/Paris"});
    // True here reports that the state changed and needs saving, although no city was added.
    EXPECT_TRUE(pinned.applyDefaultFacesIfNeeded(utc, winter));
    EXPECT_TRUE(pinned.defaultFacesApplied);
    EXPECT_EQ(pinned.cityIdentifiers, (Strings{"Europe/Paris"}));

    // The chosen home decides, not the system.
    WorldClockState london;
    const TimeZone londonZone = zone("Europe/London");
    ASSERT_TRUE(london.setHome("Asia/Tokyo", londonZone));
    EXPECT_TRUE(london.applyDefaultFacesIfNeeded(londonZone, winter));
    // Tokyo at +9 leads to London and Sydney. The system zone, London, would have led to New York
    // and Singapore. London may be pinned because it is the system zone but not the home.
    EXPECT_EQ(london.pinnedTimeZoneIdentifiers, (Strings{"Europe/London", "Australia/Sydney"}));
}

TEST(WorldClockState, ReplaceFaceKeepsTheSlotAndDropsTheOldCity) {
    auto state = withCities({"Asia/Tokyo", "Europe/Paris", "Europe/London"}, {"Asia/Tokyo", "Europe/Paris"});
    // London takes Tokyo's first slot, so Paris does not move up. Tokyo leaves the city list as
    // well, and London, which was listed already, is not entered twice.
    EXPECT_TRUE(state.replaceFace("Asia/Tokyo", "Europe/London", utc));
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Europe/London", "Europe/Paris"}));
    EXPECT_EQ(state.cityIdentifiers, (Strings{"Europe/Paris", "Europe/London"}));
    EXPECT_TRUE(state.replaceFace("Europe/Paris", mumbai, utc));
    EXPECT_EQ(state.pinnedTimeZoneIdentifiers, (Strings{"Europe/London", mumbai}));

    // Comparing the whole state after five refusals shows that none of them removed the old face
    // or added the new city before giving up.
    const auto before = state;
    EXPECT_FALSE(state.replaceFace("Asia/Tokyo", "Asia/Seoul", utc));       // not pinned
    EXPECT_FALSE(state.replaceFace("Europe/London", "Europe/London", utc)); // same
    EXPECT_FALSE(state.replaceFace("Europe/London", "Etc/UTC", utc));       // home
    EXPECT_FALSE(state.replaceFace("Europe/London", mumbai, utc));          // pinned already
    EXPECT_FALSE(state.replaceFace("Europe/London", "Mars/Base", utc));
    EXPECT_EQ(state, before);
}

TEST(WorldClockState, ReplacingAFaceWhoseSlotNormalisationRemovedChangesNothing) {
    // Saved while the system was in UTC; the system has since moved to Paris, the second pin.
    auto state = withCities({"Asia/Tokyo", "Europe/Paris"}, {"Asia/Tokyo", "Europe/Paris"});
    const auto before = state;
    // With the system in Paris, Paris is the home and cleaning takes away its pin, so no slot is
    // left to fill. The cleaned lists must not be kept either: the state still holds the Paris pin
    // afterwards.
    EXPECT_FALSE(state.replaceFace("Europe/Paris", "Asia/Seoul", zone("Europe/Paris")));
    EXPECT_EQ(state, before);
}

// The home comes first without being in the list, then the pins in pin order and not in list
// order. The remaining cities were added as Zurich, Amsterdam and come out by name.
TEST(WorldClockState, CitiesInTowerAndListOrder) {
    const auto state =
        withCities({"Europe/Zurich", "Asia/Tokyo", "Europe/Amsterdam", "Europe/Paris"}, {"Europe/Paris", "Asia/Tokyo"});
    const auto names = [](const std::vector<WorldClockCity>& cities) {
        Strings result;
        for (const auto& city : cities)
            result.push_back(city.name);
        return result;
    };
    EXPECT_EQ(names(state.desktopCities(utc)), (Strings{"UTC", "Paris", "Tokyo"}));
    EXPECT_EQ(names(state.orderedCities(utc)), (Strings{"UTC", "Paris", "Tokyo", "Amsterdam", "Zurich"}));
    // The home's name follows the canonical zone, hence Kolkata for Asia/Calcutta. Tokyo is listed
    // but not pinned, so desktopCities leaves it out.
    EXPECT_EQ(names(withCities({"Asia/Tokyo"}).desktopCities(zone("Asia/Calcutta"))), (Strings{"Kolkata"}));
}
