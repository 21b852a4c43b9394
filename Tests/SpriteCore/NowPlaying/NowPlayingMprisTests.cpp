/*
 * Checks how media players on the MPRIS bus are turned into the JSON lines NowPlayingParser reads,
 * and which of several players is followed. A snapshot of one player, with the cover's bytes
 * passed beside it, becomes one full update line; small functions fill gaps in it from the bus
 * name and the media URL. The follower remembers between observations who started playing when and
 * whom the user last commanded. Its step tables are therefore stories read from top to bottom, and
 * a command has to be reported before the observation that shows its effect.
 */
#include "NowPlaying/NowPlayingMpris.hpp"
#include "NowPlaying/NowPlayingParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillabode;

namespace {

const std::string mpv = "org.mpris.MediaPlayer2.mpv";

// The output is compared as exact text, which works because the keys are written in sorted order.
// An absent artist, track or cover is left out, but an absent title is written as null.
TEST(NowPlayingMpris, WritesOneSortedUpdateLine) {
    struct Case {
        const char* name;
        NowPlayingMprisPlayer player;
        std::optional<std::string> artwork;
        std::string expected;
    };
    // The player values are, in order, bus name, desktop entry, status, title, media URL, artist,
    // track and cover URL. The cover URL is not written to the line; only the separate bytes are,
    // as Base64. A blank title gives way to the decoded file name, while an empty artist stays as
    // "". In the last case byte 0x01 is escaped, 0x7F passes unchanged, and the invalid 0xFF
    // becomes the replacement character U+FFFD.
    const std::vector<Case> cases = {
        {"a playing track with everything",
         {mpv, "mpv", "Playing", "First Tone", "file:///music/one.ogg", "Quill Band", "/io/mpv/playlist/0",
          "file:///music/cover.png"},
         std::string("\x89PNG", 4),
         R"({"diff":false,"payload":{"artist":"Quill Band","artworkData":"iVBORw==","bundleIdentifier":"mpv",)"
         R"("contentItemIdentifier":"/io/mpv/playlist/0","player":"org.mpris.MediaPlayer2.mpv","playing":true,)"
         R"("title":"First Tone"},"type":"data"})"},
        {"a player that says nothing",
         {mpv + ".instance42", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt},
         std::nullopt,
         R"({"diff":false,"payload":{"bundleIdentifier":"mpv","player":"org.mpris.MediaPlayer2.mpv.instance42",)"
         R"("playing":false,"title":null},"type":"data"})"},
        {"paused, the title from the file, an empty cover left out",
         {mpv, "", "Paused", " ", "file:///music/Caf%C3%A9%20Song.flac", "", std::nullopt, std::nullopt},
         std::string(),
         R"({"diff":false,"payload":{"artist":"","bundleIdentifier":"mpv","player":"org.mpris.MediaPlayer2.mpv",)"
         "\"playing\":false,\"title\":\"Caf\xC3\xA9 Song\"},\"type\":\"data\"}"},
        {"quotes, control characters and bytes that are not UTF-8",
         {mpv, "mpv", "Playing", "a\"b\\c\n\x01\x7f", std::nullopt, "x\xff", std::nullopt, std::nullopt},
         std::nullopt,
         R"({"diff":false,"payload":{"artist":"x)"
         "\xEF\xBF\xBD"
         R"(","bundleIdentifier":"mpv","player":"org.mpris.MediaPlayer2.mpv","playing":true,)"
         "\"title\":\"a\\\"b\\\\c\\n\\u0001\x7f\"},\"type\":\"data\"}"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(NowPlayingMpris::line(test.player, test.artwork), test.expected);
    }
}

TEST(NowPlayingMpris, ItsLinesMakeTheTracksTheDancerShows) {
    // The title is absent, so "Second Tone" has to come from the file name in the URL, with %20
    // decoded and the extension removed.
    NowPlayingMprisPlayer player{
        mpv + ".instance7",       "org.example.Player", "Playing",   std::nullopt, "file:///music/Second%20Tone.ogg",
        "Other Band, Quill Band", "/io/mpv/playlist/1", std::nullopt};
    // The length is given because the first byte is zero; without it the string would be empty.
    const std::string cover("\x00\x01\x02\xff\xfe", 5);
    NowPlayingParser parser;
    const auto track = parser.consume(NowPlayingMpris::line(player, cover));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title, "Second Tone");
    EXPECT_EQ(track->artist, "Other Band, Quill Band");
    EXPECT_EQ(track->bundleIdentifier, "org.example.Player");
    EXPECT_TRUE(track->playing);
    EXPECT_EQ(track->identifier, "/io/mpv/playlist/1");
    EXPECT_EQ(track->player, mpv + ".instance7");
    ASSERT_TRUE(track->artworkData);
    EXPECT_EQ(*track->artworkData, cover);

    // A later line is the whole state again: what it lacks is gone.
    player.playbackStatus = "Paused";
    // The parser still holds these fields from the first line. They must go because each line is
    // sent with "diff" false, so an omitted field is cleared and not carried over.
    player.artist.reset();
    player.trackID.reset();
    const auto paused = parser.consume(NowPlayingMpris::line(player, std::nullopt));
    ASSERT_TRUE(paused);
    EXPECT_FALSE(paused->playing);
    // A missing artist reads as an empty string, whereas identifier and artwork are optional and
    // have no value at all.
    EXPECT_EQ(paused->artist, "");
    EXPECT_FALSE(paused->identifier);
    EXPECT_FALSE(paused->artworkData);

    EXPECT_FALSE(parser.consume(NowPlayingMpris::nothingLine)) << "no player, no track";
}

TEST(NowPlayingMpris, NamesThePlayer) {
    struct Case {
        std::string busName;
        std::optional<std::string> desktopEntry;
        std::string expected;
    };
    // A desktop entry that is not empty is used as it is. Otherwise the name is what follows the
    // MPRIS prefix, minus a final ".instance" with its digits and underscores. At least one of
    // those must follow and nothing else may: "firefox.instance_1_84" becomes "firefox", but a
    // bare ".instance" and ".instance12x" stay.
    const std::vector<Case> cases = {
        {mpv, "mpv", "mpv"},
        {mpv + ".instance1234", std::nullopt, "mpv"},
        {mpv + ".instance_1_2", "", "mpv"},
        {"org.mpris.MediaPlayer2.vlc", "vlc", "vlc"},
        {"org.mpris.MediaPlayer2.chromium.instance", std::nullopt, "chromium.instance"},
        {"org.mpris.MediaPlayer2.chromium.instance12x", std::nullopt, "chromium.instance12x"},
        {"org.mpris.MediaPlayer2.spotify", "spotify-client", "spotify-client"},
        {"org.mpris.MediaPlayer2.firefox.instance_1_84", std::nullopt, "firefox"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(NowPlayingMpris::bundleIdentifier(test.busName, test.desktopEntry), test.expected) << test.busName;
    // A player name needs something after the prefix and its dot, so the prefix alone does not
    // count.
    EXPECT_TRUE(NowPlayingMpris::isPlayerName(mpv));
    EXPECT_FALSE(NowPlayingMpris::isPlayerName("org.mpris.MediaPlayer2."));
    EXPECT_FALSE(NowPlayingMpris::isPlayerName("org.mpris.MediaPlayer2"));
    EXPECT_FALSE(NowPlayingMpris::isPlayerName("org.freedesktop.DBus"));
}

TEST(NowPlayingMpris, ReadsTitlesAndCoversFromURLs) {
    // The title is the last part of the path, percent-decoded, without its last extension.
    // Something counts as an extension only if it is short, has just letters and digits, and
    // leaves a name before it: ".ogg", "long.extension" and "odd.o_g" stay whole. In "100%25%2"
    // the %25 becomes a percent sign, and the incomplete %2 is kept as text.
    const std::vector<std::pair<std::string, std::optional<std::string>>> titles = {
        {"file:///music/one.ogg", "one"},
        {"file:///music/Song%201.mp3", "Song 1"},
        {"file:///music/archive.tar.gz", "archive.tar"},
        {"file:///music/no-extension", "no-extension"},
        {"file:///music/.ogg", ".ogg"},
        {"file:///music/long.extension", "long.extension"},
        {"file:///music/odd.o_g", "odd.o_g"},
        {"https://radio.example/stream", "stream"},
        {"https://radio.example/", std::nullopt},
        {"bare.wav", "bare"},
        {"file:///music/100%25%2", "100%%2"},
    };
    for (const auto& [url, title] : titles)
        EXPECT_EQ(NowPlayingMpris::titleFromURL(url), title) << url;

    // Only file URLs with no host or exactly "localhost" give a path, since another host would
    // mean a file on another machine. A query or fragment also rules the URL out instead of being
    // cut off.
    const std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> covers = {
        {"file:///music/cover.png", "/music/cover.png"},
        {"file://localhost/music/cover%20art.jpg", "/music/cover art.jpg"},
        {"file:///music/cover.png?size=64", std::nullopt},
        {"file:///music/cover.png#x", std::nullopt},
        {"file://host/music/cover.png", std::nullopt},
        {"file://localhostx/cover.png", std::nullopt},
        {"https://example.invalid/cover.png", std::nullopt},
        {"/music/cover.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, path] : covers)
        EXPECT_EQ(NowPlayingMpris::artworkPath(url), path) << url;
}

TEST(NowPlayingMpris, KnowsTheCommandsByNumber) {
    // The raw text must match in full: "4" is Next, but "04" and "4 " are not read as the number
    // 4. Numbers without a method, such as 3 and 6, give nothing.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
        {"0", "Play"},     {"1", "Pause"},      {"2", "PlayPause"},   {"3", std::nullopt}, {"4", "Next"},
        {"5", "Previous"}, {"6", std::nullopt}, {"04", std::nullopt}, {"", std::nullopt},  {"4 ", std::nullopt},
    };
    for (const auto& [raw, method] : cases)
        EXPECT_EQ(NowPlayingMpris::commandMethod(raw), method) << raw;
}

TEST(NowPlayingMprisFollower, FollowsThePlayerThatStartedLast) {
    using Players = std::vector<NowPlayingMprisFollower::Status>;
    struct Step {
        const char* what;
        Players players;
        std::optional<std::string> followed;
    };
    // The three names sort as a, b, c, which matters where the name breaks a tie: b and c, both
    // stopped, give b even when c is listed first.
    const std::string a = mpv + ".instance1";
    const std::string b = mpv + ".instance2";
    const std::string c = "org.mpris.MediaPlayer2.vlc";
    // A start is a change to Playing between two observations, or a first appearance already
    // playing. Playing players come first, and among equals the latest start wins. Once b and c
    // are both paused, b is chosen because it started after c; when c then plays again, its start
    // is the newer one.
    const std::vector<Step> steps = {
        {"no player", {}, std::nullopt},
        {"one stopped player", {{b, "Stopped"}}, b},
        {"a paused one comes before a stopped one", {{b, "Stopped"}, {c, "Paused"}}, c},
        {"two stopped: the first by name", {{c, "Stopped"}, {b, "Stopped"}}, b},
        {"the one that plays", {{b, "Stopped"}, {c, "Playing"}}, c},
        {"a second one starts", {{b, "Playing"}, {c, "Playing"}}, b},
        {"a third one arrives playing", {{a, "Playing"}, {b, "Playing"}, {c, "Playing"}}, a},
        {"the followed one leaves", {{b, "Playing"}, {c, "Playing"}}, b},
        {"it pauses: the other still plays", {{b, "Paused"}, {c, "Playing"}}, c},
        {"all paused: the one that began playing last", {{b, "Paused"}, {c, "Paused"}}, b},
        {"playing again counts as starting", {{b, "Paused"}, {c, "Playing"}}, c},
        {"nothing changes", {{b, "Paused"}, {c, "Playing"}}, c},
        {"the other starts again", {{b, "Playing"}, {c, "Playing"}}, b},
        {"stays with it while both play", {{b, "Playing"}, {c, "Playing"}}, b},
        {"after everyone left", {}, std::nullopt},
        {"a player that returns starts afresh", {{a, "Paused"}, {c, "Stopped"}}, a},
    };
    // One follower sees all the steps, so moving or removing a row changes what the later rows
    // should expect.
    NowPlayingMprisFollower follower;
    for (const auto& step : steps)
        EXPECT_EQ(follower.observe(step.players), step.followed) << step.what;
}

// With two players playing, pausing the shown one from the dancer's panel keeps it shown, so the same
// button plays it again; another player that starts playing afterwards takes over.
TEST(NowPlayingMprisFollower, KeepsThePlayerTheUserActedOn) {
    using Players = std::vector<NowPlayingMprisFollower::Status>;
    // When acted has a value, it is the player the user commanded just before this observation.
    struct Step {
        const char* what;
        std::optional<std::string> acted;
        Players players;
        std::optional<std::string> followed;
    };
    const std::string a = mpv + ".instance1";
    const std::string b = mpv + ".instance2";
    const std::string c = "org.mpris.MediaPlayer2.vlc";
    // A commanded player is kept even when it is paused and another one plays on. The hold ends
    // when some player starts after the command, as a does in the eighth row, or when the held
    // player leaves the bus. In the last row the command names an absent player and is ignored; a
    // is chosen because it started playing after b.
    const std::vector<Step> steps = {
        {"one plays", std::nullopt, {{a, "Playing"}, {b, "Stopped"}}, a},
        {"the other starts later", std::nullopt, {{a, "Playing"}, {b, "Playing"}}, b},
        {"the user pauses the shown one", b, {{a, "Playing"}, {b, "Paused"}}, b},
        {"it stays while the other plays on", std::nullopt, {{a, "Playing"}, {b, "Paused"}}, b},
        {"the same button plays it again", b, {{a, "Playing"}, {b, "Playing"}}, b},
        {"paused once more", b, {{a, "Playing"}, {b, "Paused"}}, b},
        {"the other pausing changes nothing", std::nullopt, {{a, "Paused"}, {b, "Paused"}}, b},
        {"another starts playing after the command", std::nullopt, {{a, "Playing"}, {b, "Paused"}}, a},
        {"and is followed from then on", std::nullopt, {{a, "Playing"}, {b, "Paused"}}, a},
        {"a command to a paused one", b, {{a, "Playing"}, {b, "Paused"}}, b},
        {"a third arriving playing takes over", std::nullopt, {{a, "Playing"}, {b, "Paused"}, {c, "Playing"}}, c},
        {"a command to the one that then leaves", c, {{a, "Playing"}, {b, "Paused"}, {c, "Paused"}}, c},
        {"it left: the one that plays", std::nullopt, {{a, "Playing"}, {b, "Paused"}}, a},
        {"a command to a player not on the bus", "org.mpris.MediaPlayer2.gone", {{a, "Paused"}, {b, "Paused"}}, a},
    };
    NowPlayingMprisFollower follower;
    for (const auto& step : steps) {
        // The command goes in first so that the observation already knows of it. In the third row,
        // b has just paused while a plays; observed before the command, that would switch to a.
        if (step.acted) follower.acted(*step.acted);
        EXPECT_EQ(follower.observe(step.players), step.followed) << step.what;
    }
}

TEST(NowPlayingMprisFollower, ACommandWithoutHistoryPicksByStatusThenName) {
    using Players = std::vector<NowPlayingMprisFollower::Status>;
    // Without history only the present status counts: Playing before Paused before Stopped, then
    // the smaller name. The lists put the expected player in either place, so its position cannot
    // be what decides.
    const std::vector<std::pair<Players, std::optional<std::string>>> cases = {
        {{}, std::nullopt},
        {{{"org.mpris.MediaPlayer2.b", "Playing"}, {"org.mpris.MediaPlayer2.a", "Playing"}},
         "org.mpris.MediaPlayer2.a"},
        {{{"org.mpris.MediaPlayer2.a", "Paused"}, {"org.mpris.MediaPlayer2.b", "Playing"}}, "org.mpris.MediaPlayer2.b"},
        {{{"org.mpris.MediaPlayer2.a", "Stopped"}, {"org.mpris.MediaPlayer2.b", "Paused"}}, "org.mpris.MediaPlayer2.b"},
        {{{"org.mpris.MediaPlayer2.b", "Stopped"}, {"org.mpris.MediaPlayer2.a", "Stopped"}},
         "org.mpris.MediaPlayer2.a"},
    };
    for (const auto& [players, chosen] : cases)
        EXPECT_EQ(NowPlayingMprisFollower::choose(players), chosen);
}

} // namespace
