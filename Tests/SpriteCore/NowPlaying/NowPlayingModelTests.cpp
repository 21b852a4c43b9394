/*
 * Checks the chain that turns a text stream about the current song into what the dancer shows.
 * Chunks are joined and cut into lines, a parser merges each JSON line into the fields it already
 * knows, and the result is an optional track. NowPlayingState takes that track with a time and an
 * availability flag and derives the mode, pose and announcement. Parser and state both remember
 * earlier input, so steps that share an object depend on their order. Times are plain numbers
 * passed in by the caller, which lets the tests hit the exact boundaries without waiting.
 */
#include "Foundation/Base64.hpp"
#include "NowPlaying/NowPlayingApp.hpp"
#include "NowPlaying/NowPlayingLines.hpp"
#include "NowPlaying/NowPlayingParser.hpp"
#include "NowPlaying/NowPlayingState.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillabode;

namespace {

using Lines = std::vector<std::string>;

// Each case feeds its chunks to one fresh buffer, so text left by one append is there for the
// next. With "ab" and then "c\nd", the first call returns nothing, and the second returns "abc"
// and keeps "d".
TEST(NowPlayingLines, SplitsChunksAtLineFeeds) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<Lines> expected;
        // Bytes still waiting for a line feed after the last chunk: "x\ny\nz" leaves 1, the "z".
        std::size_t pendingAfter;
    };
    const std::vector<Case> cases = {
        {"one line in one chunk", {"{\"a\":1}\n"}, {{"{\"a\":1}"}}, 0},
        {"a line split over chunks", {"{\"a\"", ":1}", "\n"}, {{}, {}, {"{\"a\":1}"}}, 0},
        {"two lines and a partial", {"x\ny\nz"}, {{"x", "y"}}, 1},
        {"the partial begins the next line", {"ab", "c\nd"}, {{}, {"abc"}}, 1},
        {"empty lines are skipped", {"\n\nx\n\n\ny\n"}, {{"x", "y"}}, 0},
        {"a carriage return stays in the line", {"null\r\n"}, {{"null\r"}}, 0},
        {"a line feed alone", {"\n"}, {{}}, 0},
        {"an empty chunk", {""}, {{}}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NowPlayingLines lines;
        for (std::size_t i = 0; i < test.chunks.size(); ++i) {
            const auto got = lines.append(test.chunks[i]);
            // Chunks beyond the end of the expected list count as giving no lines, which also
            // keeps the index in range.
            const Lines expected = i < test.expected.size() ? test.expected[i] : Lines{};
            EXPECT_EQ(got, expected) << "chunk " << i;
        }
        EXPECT_EQ(lines.pendingSize(), test.pendingAfter);
    }
}

TEST(NowPlayingLines, AnOversizeBufferFailsAndIsEmptied) {
    NowPlayingLines lines;
    // The limit is checked before lines are taken out: line feeds in the chunk do not save it.
    std::string chunk(NowPlayingLines::bufferLimit + 1, 'x');
    // Puts a complete line of ten characters at the front. It is lost with the rest, because the
    // failure empties the buffer instead of handing out what was already whole.
    chunk[10] = '\n';
    EXPECT_THROW(lines.append(chunk), NowPlayingParser::ParseError);
    EXPECT_EQ(lines.pendingSize(), 0u);
    // The same object works again after the failure, and the new line carries no remains of the
    // old chunk.
    EXPECT_EQ(lines.append("ok\n"), Lines{"ok"});

    // The limit covers held and new bytes together and is itself allowed. Here limit - 1 bytes
    // plus the line feed make exactly the limit and give one line. After that, limit - 5 held
    // bytes plus 6 new ones make limit + 1, which throws.
    NowPlayingLines growing;
    EXPECT_TRUE(growing.append(std::string(NowPlayingLines::bufferLimit - 1, 'y')).empty());
    EXPECT_EQ(growing.append("\n").size(), 1u);
    EXPECT_TRUE(growing.append(std::string(NowPlayingLines::bufferLimit - 5, 'z')).empty());
    EXPECT_THROW(growing.append("123456"), NowPlayingParser::ParseError);
    EXPECT_EQ(growing.pendingSize(), 0u);
}

// A full update with all four fields the merge cases look at. It also fills the parser before each
// bad line further down.
const std::string playing =
    R"({"type":"data","diff":false,"payload":{"title":"Song","artist":"Band","bundleIdentifier":"mpv","playing":true}})";

TEST(NowPlayingParser, MergesUpdates) {
    // What one line must lead to. Title, artist and playing are compared only when hasTrack is
    // true; in the other rows they are just fillers.
    struct Step {
        std::string line;
        bool hasTrack;
        std::string title;
        std::string artist;
        bool playing;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A track needs a title that is not blank, a bundle identifier that is not empty and a Boolean
    // play state, while a missing artist only reads as empty. That is why removing the artist
    // keeps the track and removing the title ends it. After a bare null, a diff that brings back
    // only "playing" gives no track, since the title and bundle are gone.
    const std::vector<Case> cases = {
        {"a full update", {{playing, true, "Song", "Band", true}}},
        {"a diff changes only its keys",
         {{playing, true, "Song", "Band", true},
          {R"({"type":"data","diff":true,"payload":{"playing":false}})", true, "Song", "Band", false}}},
        {"a null member removes the key",
         {{playing, true, "Song", "Band", true},
          {R"({"type":"data","diff":true,"payload":{"artist":null}})", true, "Song", "", true},
          {R"({"type":"data","diff":true,"payload":{"title":null}})", false, "", "", false}}},
        {"a full update clears what it does not name",
         {{playing, true, "Song", "Band", true},
          {R"({"type":"data","diff":false,"payload":{"title":"B","bundleIdentifier":"x","playing":false}})", true, "B",
           "", false}}},
        {"a bare null clears everything",
         {{playing, true, "Song", "Band", true},
          {"null", false, "", "", false},
          {R"({"type":"data","diff":true,"payload":{"playing":true}})", false, "", "", false}}},
        {"an object without a type is the whole state",
         {{playing, true, "Song", "Band", true},
          {R"({"title":"T","bundleIdentifier":"b","playing":true})", true, "T", "", true},
          {"{}", false, "", "", false}}},
        {"a carriage return is white space", {{playing + "\r", true, "Song", "Band", true}}},
        {"a blank title makes no track",
         {{R"({"title":" \n\t","bundleIdentifier":"b","playing":true})", false, "", "", false}}},
        {"the title is kept untrimmed",
         {{R"({"title":" A ","bundleIdentifier":"b","playing":true})", true, " A ", "", true}}},
        {"an empty bundle makes no track",
         {{R"({"title":"A","bundleIdentifier":"","playing":true})", false, "", "", false}}},
        {"playing must be a Boolean", {{R"({"title":"A","bundleIdentifier":"b","playing":1})", false, "", "", false}}},
        {"an artist that is not a string is empty",
         {{R"({"title":"A","bundleIdentifier":"b","playing":false,"artist":7})", true, "A", "", false}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new parser for each case, but the same one for all its steps, because a diff means
        // nothing without the fields merged before it.
        NowPlayingParser parser;
        for (const auto& step : test.steps) {
            SCOPED_TRACE(step.line);
            const auto track = parser.consume(step.line);
            // The fatal form ends the test on a mismatch, so the comparisons below do not read a
            // track that is not there.
            ASSERT_EQ(track.has_value(), step.hasTrack);
            if (!track) continue;
            EXPECT_EQ(track->title, step.title);
            EXPECT_EQ(track->artist, step.artist);
            EXPECT_EQ(track->playing, step.playing);
        }
    }
}

// Text that cannot be parsed gives notJSON; well-formed JSON of the wrong shape gives invalid. In
// both cases the line must be rejected as a whole, before any field is touched.
TEST(NowPlayingParser, ABadLineFailsAndKeepsTheKnownFields) {
    using Kind = NowPlayingParser::ParseError::Kind;
    // The last entry carries a null title beside a "diff" that is not a Boolean. If the payload
    // were merged before that check, the title would vanish and the comparison of known fields
    // would show it.
    const std::vector<std::pair<std::string, Kind>> bad = {
        {"{\"title\":", Kind::notJSON},
        {"not json", Kind::notJSON},
        {"\xff", Kind::notJSON},
        {"1", Kind::invalid},
        {"\"text\"", Kind::invalid},
        {"true", Kind::invalid},
        {"[1,2]", Kind::invalid},
        {R"({"type":"other","diff":false,"payload":{}})", Kind::invalid},
        {R"({"type":7,"diff":false,"payload":{}})", Kind::invalid},
        {R"({"type":"data","diff":false})", Kind::invalid},
        {R"({"type":"data","diff":false,"payload":[]})", Kind::invalid},
        {R"({"type":"data","payload":{}})", Kind::invalid},
        {R"({"type":"data","diff":"no","payload":{"title":null}})", Kind::invalid},
    };
    for (const auto& [line, kind] : bad) {
        SCOPED_TRACE(line);
        NowPlayingParser parser;
        ASSERT_TRUE(parser.consume(playing));
        // Taken after the good line and before the bad one, so the later comparison covers every
        // known field and not just those a track exposes.
        const Json before = parser.knownFields();
        try {
            parser.consume(line);
            // Reached only when consume returns normally. Without it, a bad line that was accepted
            // would pass this block unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const NowPlayingParser::ParseError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
        EXPECT_EQ(parser.knownFields(), before);
        // An empty diff changes nothing and so asks for the current track: it must still be there,
        // and the parser must still take lines.
        EXPECT_TRUE(parser.consume(R"({"type":"data","diff":true,"payload":{}})"));
    }
}

// Builds an object without a type, which the parser takes as the whole state. Nothing from an
// earlier call survives, so the tests below can reuse one parser. The extra text must be empty or
// begin with a comma, as it goes straight after the last member.
std::string withFields(const std::string& extra) {
    return R"({"title":"A","bundleIdentifier":"b","playing":true)" + extra + "}";
}

TEST(NowPlayingParser, ArtworkAndIdentifiers) {
    NowPlayingParser parser;
    // The explicit length and the ten zero bytes make 16 bytes of binary data. They must come back
    // unchanged, so no step may treat the picture as text that ends at a zero.
    const std::string png = std::string("\x89PNG\r\n", 6) + std::string(10, '\0');
    auto track = parser.consume(withFields(R"(,"artworkData":")" + Base64::encode(png) + "\""));
    ASSERT_TRUE(track && track->artworkData);
    EXPECT_EQ(*track->artworkData, png);

    // Artwork that cannot be used costs only the artwork; the track stays. The "\n" in the second
    // entry is a JSON escape, so the decoder receives a real line feed inside the Base64 text and
    // must refuse it. The last entry is longer than the text limit.
    for (const std::string& artwork :
         {std::string(R"("not base64!")"), std::string(R"("QUJD\nRA==")"), std::string("12"),
          "\"" + std::string(NowPlayingParser::artworkTextLimit + 4, 'A') + "\""}) {
        track = parser.consume(withFields(",\"artworkData\":" + artwork));
        ASSERT_TRUE(track);
        EXPECT_FALSE(track->artworkData) << artwork.substr(0, 20);
    }

    struct Case {
        std::string extra;
        std::optional<std::string> identifier;
    };
    // The content item identifier wins over the unique one when both are strings. A value of
    // another type is passed over, so 5 beside "u" gives "u", and 5 alone gives no identifier.
    for (const auto& test : std::vector<Case>{
             {"", std::nullopt},
             {R"(,"uniqueIdentifier":"u")", "u"},
             {R"(,"contentItemIdentifier":"c","uniqueIdentifier":"u")", "c"},
             {R"(,"contentItemIdentifier":5,"uniqueIdentifier":"u")", "u"},
             {R"(,"contentItemIdentifier":5)", std::nullopt},
         }) {
        track = parser.consume(withFields(test.extra));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->identifier, test.identifier) << test.extra;
    }

    struct PlayerCase {
        std::string extra;
        std::optional<std::string> player;
    };
    // A player name of exactly playerLimit characters is kept and one more drops it altogether. It
    // is not shortened the way titles are: a cut name would no longer name the same player.
    for (const auto& test : std::vector<PlayerCase>{
             {"", std::nullopt},
             {R"(,"player":"org.mpris.MediaPlayer2.mpv.instance7")", "org.mpris.MediaPlayer2.mpv.instance7"},
             {R"(,"player":"")", std::nullopt},
             {R"(,"player":7)", std::nullopt},
             {",\"player\":\"" + std::string(NowPlayingParser::playerLimit, 'p') + "\"",
              std::string(NowPlayingParser::playerLimit, 'p')},
             {",\"player\":\"" + std::string(NowPlayingParser::playerLimit + 1, 'p') + "\"", std::nullopt},
         }) {
        track = parser.consume(withFields(test.extra));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->player, test.player) << test.extra.substr(0, 40);
    }
}

TEST(NowPlayingParser, CutsLongTextsAtWholeCharacters) {
    NowPlayingParser parser;
    std::string title;
    // Makes 2100 visible characters of two code points each, 6300 bytes in all.
    for (int i = 0; i < 2100; ++i)
        title += "e\xCC\x81"; // e with a combining accent: one character, three bytes
    const std::string artist(1500, 'a');
    const auto track =
        parser.consume(R"({"title":")" + title + R"(","artist":")" + artist +
                       R"(","bundleIdentifier":"b","playing":true,"uniqueIdentifier":")" + artist + "\"}");
    ASSERT_TRUE(track);
    // The limit counts visible characters: 2048 of them at 3 bytes each are 6144 bytes. Counting
    // code points would stop after 1024 characters, and counting bytes could separate a letter
    // from its accent.
    EXPECT_EQ(track->title.size(), 2048u * 3);
    EXPECT_EQ(track->artist.size(), 1024u);
    EXPECT_EQ(track->identifier->size(), 1024u);
}

// Gives a playing track without artwork. The values are passed by position, so a change in the
// member order of NowPlayingTrack has to be followed here.
NowPlayingTrack makeTrack(std::string title, std::string artist = "Band", std::string bundle = "mpv",
                          std::optional<std::string> identifier = std::nullopt) {
    return NowPlayingTrack{std::move(title), std::move(artist),    std::move(bundle), true,
                           std::nullopt,     std::move(identifier)};
}

TEST(NowPlayingTrack, WhatCountsAsANewSong) {
    struct Case {
        const char* name;
        std::optional<NowPlayingTrack> previous;
        NowPlayingTrack next;
        bool different;
    };
    // Differs from the plain track in play state and artwork only, the two things that must not
    // make it a new song.
    NowPlayingTrack paused = makeTrack("Song");
    paused.playing = false;
    paused.artworkData = "x";
    // Identifiers and artists speak for a new song only when both sides have one. A player that
    // fills in its artist late, from "" to "Band", therefore still shows the same song.
    const std::vector<Case> cases = {
        {"no previous track", std::nullopt, makeTrack("Song"), true},
        {"another player", makeTrack("Song"), makeTrack("Song", "Band", "vlc"), true},
        {"another title", makeTrack("Song"), makeTrack("Other"), true},
        {"both identifiers differ", makeTrack("Song", "Band", "mpv", "1"), makeTrack("Song", "Band", "mpv", "2"), true},
        {"an identifier on one side only", makeTrack("Song", "Band", "mpv", "1"), makeTrack("Song"), false},
        {"an empty artist", makeTrack("Song", ""), makeTrack("Song", "Band"), false},
        {"other artists", makeTrack("Song", "A"), makeTrack("Song", "B"), true},
        {"play state and artwork", paused, makeTrack("Song"), false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.next.isDifferentTrack(test.previous), test.different) << test.name;
}

TEST(NowPlayingApp, Names) {
    struct Case {
        std::string identifier;
        std::optional<std::string> fallback;
        std::string name;
    };
    // A known identifier decides first, even against a fallback: "com.spotify.client" with "Other"
    // gives "Spotify". Next comes the fallback, then the last part between dots that is not empty,
    // so "a.b." gives "b". With no such part the name is "Music". Letter case matters:
    // "com.google.chrome" is not recognised and yields its last part, "chrome".
    for (const auto& test : std::vector<Case>{
             {"com.spotify.client", "Other", "Spotify"},
             {"com.google.Chrome.canary", std::nullopt, "Chrome"},
             {"com.microsoft.edgemac.Dev", std::nullopt, "Edge"},
             {"com.apple.SafariTechnologyPreview", std::nullopt, "Safari"},
             {"com.apple.iTunes", std::nullopt, "Music"},
             {"company.thebrowser.Browser", std::nullopt, "Arc"},
             {"com.google.chrome", std::nullopt, "chrome"},
             {"org.gnome.Rhythmbox3", "Rhythmbox", "Rhythmbox"},
             {"a.b.c", std::nullopt, "c"},
             {"a.b.", std::nullopt, "b"},
             {"mpv", std::nullopt, "mpv"},
             {"...", std::nullopt, "Music"},
             {"", std::nullopt, "Music"},
         })
        EXPECT_EQ(NowPlayingApp::name(test.identifier, test.fallback), test.name) << test.identifier;
    EXPECT_EQ(makeTrack("x", "", "com.apple.Music").sourceName(), "Music");
}

TEST(NowPlayingState, ModesAndDoze) {
    NowPlayingState state(100);
    EXPECT_EQ(state.mode(1000), NowPlayingState::Mode::idle) << "unavailable never dozes";
    // Only the beginning is compared, so either idle pose will do, whatever the phase of the sway.
    EXPECT_EQ(state.pose(1000, false).rfind("idle", 0), 0u);

    state.update(makeTrack("Song"), 200, true);
    EXPECT_EQ(state.mode(250), NowPlayingState::Mode::dancing);
    auto paused = makeTrack("Song");
    paused.playing = false;
    // Going from playing to paused starts the quiet period at 210. Dozing begins 300 later, at
    // exactly 510, and the second paused update at 220 must not push that back.
    state.update(paused, 210, true);
    EXPECT_DOUBLE_EQ(state.quietSince(), 210) << "the moment it stopped";
    state.update(paused, 220, true);
    EXPECT_DOUBLE_EQ(state.quietSince(), 210) << "stays while quiet";
    EXPECT_EQ(state.mode(509.9), NowPlayingState::Mode::idle);
    EXPECT_EQ(state.mode(510), NowPlayingState::Mode::dozing);
    // 509.9 lies 299.9 after the start of the quiet. That is 149 whole steps of two, an odd
    // number, which gives the breathing pose.
    EXPECT_EQ(state.pose(509.9, false), "idle-breathe");
    EXPECT_EQ(state.pose(510, false), "doze");

    // At 600 the quiet has lasted beyond 300, yet the third argument, false for unavailable, keeps
    // the mode at idle.
    state.update(paused, 600, false);
    EXPECT_EQ(state.mode(600), NowPlayingState::Mode::idle);
    EXPECT_NE(state.pose(600, false), "doze");
}

TEST(NowPlayingState, Poses) {
    NowPlayingState state(0);
    state.update(makeTrack("Song"), 0, true);
    struct Case {
        double now;
        bool reduceMotion;
        const char* pose;
    };
    // The dance cases fit eight steps of 0.5 that climb to dance-5 and come back down. 10.3 is in
    // step 20, and 20 mod 8 is 4, the top pose; 3.5 is step 7, dance-2 on the way back; 4.0 starts
    // over. Negative times count as zero. With reduced motion the two idle poses alternate every 2
    // instead.
    for (const auto& test : std::vector<Case>{
             {10.3, false, "dance-5"},
             {3.5, false, "dance-2"},
             {0, false, "dance-1"},
             {-5, false, "dance-1"},
             {4.0, false, "dance-1"},
             {0.5, false, "dance-2"},
             {1.9, true, "idle"},
             {2.0, true, "idle-breathe"},
             {4.0, true, "idle"},
         })
        EXPECT_EQ(state.pose(test.now, test.reduceMotion), test.pose) << test.now << " " << test.reduceMotion;

    // Quiet: the sway restarts in phase when the music stops.
    auto paused = makeTrack("Song");
    paused.playing = false;
    // The quiet starts at 101, so the checks at 101, 103 and 105 are 0, 2 and 4 into the sway.
    state.update(paused, 101, true);
    EXPECT_EQ(state.pose(101, false), "idle");
    EXPECT_EQ(state.pose(103, false), "idle-breathe");
    EXPECT_EQ(state.pose(105, false), "idle");
    EXPECT_EQ(state.pose(90, false), "idle") << "a time before the quiet began counts as zero";
}

TEST(NowPlayingState, Announcements) {
    NowPlayingState state(0);
    EXPECT_FALSE(state.bubble(0));
    // A new song is announced for 3 from the time of its update: visible at 12.9, gone at 13.
    state.update(makeTrack("One"), 10, true);
    EXPECT_EQ(state.bubble(12.9), "One");
    EXPECT_FALSE(state.bubble(13));
    auto paused = makeTrack("One");
    paused.playing = false;
    state.update(paused, 20, true);
    state.update(makeTrack("One"), 30, true);
    EXPECT_FALSE(state.bubble(30)) << "the same song resumed is no news";
    state.update(makeTrack("Two"), 40, true);
    EXPECT_EQ(state.bubble(41), "Two");
    // "Two" would have stayed until 43, so an empty result at 41 comes from the missing track and
    // not from the time running out.
    state.update(std::nullopt, 41, true);
    EXPECT_FALSE(state.bubble(41)) << "nothing playing takes the announcement away";
    // No track came before this one, so it would count as a new song; availability alone holds the
    // announcement back.
    state.update(makeTrack("Three"), 50, false);
    EXPECT_FALSE(state.bubble(50)) << "an unavailable helper announces nothing";
}

} // namespace
