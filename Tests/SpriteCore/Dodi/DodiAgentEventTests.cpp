/*
 * Pins down how agent events are read, kept and shown. A JSON line goes through
 * DodiAgentEvent::parse, DodiAgentState::ingest files the result under its provider and session
 * and returns the events worth an alert, and sessions lists those still live. The target tests
 * then cover which window an event leads to, and the lamp tests which picture its phase gives.
 * State and lamp calls get the time as an argument, so limits can be tested to the exact second
 * without waiting.
 */
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentLamp.hpp"
#include "Dodi/DodiAgentState.hpp"
#include "Dodi/DodiAgentTarget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

namespace {

// Pastes extra members in front of the closing brace, so a non-empty argument must begin with a
// comma. An empty one gives the shortest valid line, with the four required fields.
std::string line(const std::string& members) {
    return R"({"agent":"claude","event":"working","session_id":"abc-1","ts":1767225600.5)" + members + "}";
}

// Fills the struct directly and so skips the checks of parse; that is why tests can use tiny times
// such as 1 or 1000. The folder, device and terminal ID stay unset.
DodiAgentEvent event(std::string session, DodiAgentPhase phase, double ts, DodiProvider agent = DodiProvider::claude) {
    DodiAgentEvent e;
    e.agent = agent;
    e.event = phase;
    e.sessionID = std::move(session);
    e.timestamp = ts;
    return e;
}

} // namespace

TEST(DodiAgentEvent, ParsesAValidLineWithEveryField) {
    // The members stand in another order than in the helper's line, and "extra" is unknown and
    // holds an array: fields are found by name, and unknown ones do not spoil the line.
    const auto parsed = DodiAgentEvent::parse(
        R"({"ts":1767225600.25,"event":"needs_you","agent":"codex","session_id":"0199a-b.c:d_e","cwd":"/home/ann/shop/",)"
        R"("tty":"/dev/pts/3","terminal_bundle_id":"org.gnome.Terminal","extra":[1,2]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->agent, DodiProvider::codex);
    EXPECT_EQ(parsed->event, DodiAgentPhase::needsYou);
    EXPECT_EQ(parsed->sessionID, "0199a-b.c:d_e");
    // The session ID may hold colons itself, so only the first colon of a key separates the
    // provider from the session.
    EXPECT_EQ(parsed->key(), "codex:0199a-b.c:d_e");
    EXPECT_EQ(parsed->phrase(), "Codex needs you");
    // The project name drops the trailing slash, while projectDirectory hands back the folder text
    // unchanged.
    EXPECT_EQ(parsed->project(), "shop");
    EXPECT_EQ(parsed->projectDirectory(), "/home/ann/shop/");
    EXPECT_EQ(parsed->tty, "/dev/pts/3");
    EXPECT_DOUBLE_EQ(parsed->timestamp, 1767225600.25);
    // Removes the folder and the device but keeps the terminal ID, the same split that the hook
    // makes when its project option is off.
    const auto bare = parsed->excludingProjectMetadata();
    EXPECT_FALSE(bare.cwd);
    EXPECT_FALSE(bare.tty);
    EXPECT_EQ(bare.terminalBundleID, "org.gnome.Terminal");
}

// Each row is judged only by whether parse returns an event. For the three optional fields null
// counts as absent, but a value that is present and malformed rejects the whole line instead of
// being dropped. A required field that is missing, null or of the wrong type rejects it too.
TEST(DodiAgentEvent, LineRules) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The longest session ID allowed: 128 letters pass, and the row that adds a "b" makes 129 and
    // fails.
    const std::string letters128(128, 'a');
    const Case cases[] = {
        {line(""), true},
        {line(R"(,"cwd":null,"tty":null,"terminal_bundle_id":null)"), true},
        {R"({"agent":"claude","event":"working","session_id":"a","ts":1})", true},
        {R"({"agent":"claude","event":"working","session_id":"a","ts":0})", false},
        {R"({"agent":"claude","event":"working","session_id":"a","ts":-5})", false},
        {R"({"agent":"claude","event":"working","session_id":"a","ts":"5"})", false},
        {R"({"agent":"claude","event":"working","session_id":"a"})", false},
        {R"({"agent":"gemini","event":"working","session_id":"a","ts":1})", false},
        {R"({"agent":"claude","event":"idle","session_id":"a","ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":null,"ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":")" + letters128 + R"(","ts":1})", true},
        {R"({"agent":"claude","event":"working","session_id":")" + letters128 + R"(b","ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":"","ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":"a b","ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":"a/b","ts":1})", false},
        {R"({"agent":"claude","event":"working","session_id":"Zürich-٣","ts":1})", true},
        {line(R"(,"tty":"ttys003")"), false},
        {line(R"(,"tty":"/dev/ttys003")"), true},
        {line(R"(,"tty":"/dev/pts/12")"), true},
        {line(R"(,"tty":"pts/12")"), false},
        {line(R"(,"tty":"/dev/console")"), false},
        {line(R"(,"tty":5)"), false},
        {line(R"(,"cwd":"src/app")"), false},
        {line(R"(,"cwd":"shop")"), true},
        {line(R"(,"cwd":"/home/a\tb")"), false},
        {line(R"(,"cwd":"/home/\u200dnotes")"), false},
        {line(R"(,"terminal_bundle_id":"Terminal")"), false},
        {line(R"(,"terminal_bundle_id":"com.apple Terminal")"), false},
        {line(R"(,"terminal_bundle_id":"a.)" + std::string(158, 'b') + R"(")"), true},
        {line(R"(,"terminal_bundle_id":"a.)" + std::string(159, 'b') + R"(")"), false},
        {"[1]", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DodiAgentEvent::parse(c.text).has_value(), c.valid) << c.text;
}

TEST(DodiAgentEvent, LineLengthLimitIsInclusive) {
    // The base already counts the quotes around the empty pad, so each added x makes the line
    // exactly one byte longer. Filling with 2048 minus the base size therefore lands on the limit.
    const std::string base = line(R"(,"pad":"")");
    const std::string exact = line(R"(,"pad":")" + std::string(2048 - base.size(), 'x') + "\"");
    ASSERT_EQ(exact.size(), 2048U);
    EXPECT_TRUE(DodiAgentEvent::parse(exact));
    const std::string over = line(R"(,"pad":")" + std::string(2049 - base.size(), 'x') + "\"");
    EXPECT_FALSE(DodiAgentEvent::parse(over));
}

// The last path component is the name, with trailing slashes ignored. A path made of slashes alone
// has no component left and gives "/" rather than an empty name.
TEST(DodiAgentEvent, ProjectNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"shop", "shop"}, {"/home/ann/shop/", "shop"}, {"/home/ann/shop", "shop"}, {"/", "/"}, {"//", "/"}};
    for (const auto& [cwd, name] : cases) {
        DodiAgentEvent e = event("a", DodiAgentPhase::done, 1);
        e.cwd = cwd;
        EXPECT_EQ(e.project(), name) << cwd;
    }
    // A bare folder name is enough to show a project, but it is not a path that could be opened,
    // so projectDirectory stays empty.
    DodiAgentEvent bare = event("a", DodiAgentPhase::done, 1);
    bare.cwd = "shop";
    EXPECT_FALSE(bare.projectDirectory());
    EXPECT_FALSE(event("a", DodiAgentPhase::done, 1).project());
}

// The block is cut at newlines and only the last 200 pieces are looked at. Of 250 lines the first
// 50 fall away, which leaves s51 to s250.
TEST(DodiAgentEvent, BlocksKeepTheLastTwoHundredPieces) {
    std::string block;
    for (int i = 1; i <= 250; ++i) {
        if (i > 1) block += "\n";
        block += R"({"agent":"claude","event":"working","session_id":"s)" + std::to_string(i) + R"(","ts":1})";
    }
    auto events = DodiAgentEvent::parseLines(block);
    ASSERT_EQ(events.size(), 200U);
    EXPECT_EQ(events.front().sessionID, "s51");
    EXPECT_EQ(events.back().sessionID, "s250");

    // Here the final newline leaves an empty 201st piece, and the limit counts pieces before they
    // are parsed. The empty piece takes one of the 200 places and pushes out s1, then fails to
    // parse, so 199 events remain.
    std::string ended;
    for (int i = 1; i <= 200; ++i)
        ended += R"({"agent":"claude","event":"working","session_id":"s)" + std::to_string(i) +
                 R"(","ts":1})"
                 "\n";
    events = DodiAgentEvent::parseLines(ended);
    ASSERT_EQ(events.size(), 199U);
    EXPECT_EQ(events.front().sessionID, "s2");
    EXPECT_TRUE(DodiAgentEvent::parseLines("").empty());
    // Pieces that do not parse are skipped one by one; the valid line between them survives.
    EXPECT_EQ(DodiAgentEvent::parseLines("junk\n" + line("") + "\n{").size(), 1U);
}

// The raw values are the words used in the event lines and are matched with case, so "Done" is no
// phase. The lifetime is in seconds, which gives a working session two hours.
TEST(DodiAgentPhase, RawValuesTitlesAndLifetimes) {
    EXPECT_EQ(toString(DodiAgentPhase::needsYou), "needs_you");
    EXPECT_EQ(dodiAgentPhaseFromString("done"), DodiAgentPhase::done);
    EXPECT_FALSE(dodiAgentPhaseFromString("Done"));
    EXPECT_EQ(title(DodiAgentPhase::needsYou), "NEEDS YOU");
    EXPECT_EQ(lifetime(DodiAgentPhase::working), 7200);
    EXPECT_EQ(event("a", DodiAgentPhase::done, 1).phrase(), "Claude finished");
    EXPECT_EQ(event("a", DodiAgentPhase::working, 1).phrase(), "Claude is working");
}

// The same event can come twice in one batch or again in a later one. Equality with an entry in
// seen makes it a repeat, so the later clock of 1020 does not turn it into a new alert.
TEST(DodiAgentState, RepeatedLineGivesOneSessionAndOneAlert) {
    DodiAgentState state;
    const auto waiting = event("s", DodiAgentPhase::needsYou, 1000);
    EXPECT_EQ(state.ingest({waiting, waiting}, 1010).size(), 1U);
    EXPECT_TRUE(state.ingest({waiting}, 1020).empty());
    EXPECT_EQ(state.sessions(1020).size(), 1U);
    EXPECT_EQ(state.seen.size(), 1U);
}

// An alert needs a change into needsYou or enough time since the last one. The change at +120
// alerts; at +420 the session is still waiting and only 300 s have passed, so nothing comes.
// Working at +500 resets this, so +560 alerts although the previous alert is just 440 s old. A gap
// of exactly 1800 s is enough.
TEST(DodiAgentState, AlertRules) {
    DodiAgentState state;
    const double t0 = 10'000;
    EXPECT_TRUE(state.ingest({event("s", DodiAgentPhase::working, t0)}, t0).empty());
    EXPECT_EQ(state.ingest({event("s", DodiAgentPhase::needsYou, t0 + 120)}, t0 + 120).size(), 1U);
    EXPECT_TRUE(state.ingest({event("s", DodiAgentPhase::needsYou, t0 + 420)}, t0 + 420).empty());
    EXPECT_TRUE(state.ingest({event("s", DodiAgentPhase::working, t0 + 500)}, t0 + 500).empty());
    EXPECT_EQ(state.ingest({event("s", DodiAgentPhase::needsYou, t0 + 560)}, t0 + 560).size(), 1U);
    // Still waiting, but the last alert is more than 30 minutes old.
    EXPECT_EQ(state.ingest({event("s", DodiAgentPhase::needsYou, t0 + 560 + 1800)}, t0 + 560 + 1800).size(), 1U);

    // The event is 1860 s old when it arrives, past the 1800 s that needsYou lives. It is still
    // stored in latest, but raises no alert and is not listed, so the size of latest does not tell
    // how many sessions are live.
    DodiAgentState old;
    EXPECT_TRUE(old.ingest({event("o", DodiAgentPhase::needsYou, t0)}, t0 + 31 * 60).empty());
    EXPECT_EQ(old.latest.size(), 1U);
    EXPECT_TRUE(old.sessions(t0 + 31 * 60).empty());
}

TEST(DodiAgentState, FutureEventsStaySkipped) {
    DodiAgentState state;
    // Ten seconds ahead of the clock is too far. The second try at 1020 is refused as well,
    // although the event then lies in the past, so ingest has to remember events it turned down.
    const auto future = event("f", DodiAgentPhase::needsYou, 1010);
    EXPECT_TRUE(state.ingest({future}, 1000).empty());
    EXPECT_TRUE(state.latest.empty());
    EXPECT_TRUE(state.ingest({future}, 1020).empty());
    EXPECT_TRUE(state.latest.empty());
    // Five seconds ahead is still taken.
    EXPECT_EQ(state.ingest({event("g", DodiAgentPhase::needsYou, 1005)}, 1000).size(), 1U);
}

// An event from 1990 cannot replace one from 2000, even when it arrives later. When the times are
// equal, the later position in the batch wins, so the order of lines in a block matters.
TEST(DodiAgentState, OlderEventsLeaveTheSessionAndEqualTimesTakeTheLater) {
    DodiAgentState state;
    state.ingest({event("s", DodiAgentPhase::done, 2000)}, 2000);
    state.ingest({event("s", DodiAgentPhase::working, 1990)}, 2000);
    EXPECT_EQ(state.latest.at("claude:s").event, DodiAgentPhase::done);

    auto a = event("t", DodiAgentPhase::working, 2000);
    auto b = event("t", DodiAgentPhase::done, 2000);
    state.ingest({a, b}, 2000);
    EXPECT_EQ(state.latest.at("claude:t").event, DodiAgentPhase::done);
}

// Urgency goes before time: needsYou comes first although it is the oldest by far, then done, then
// working. The two done events have the same time, and d must come before d2.
TEST(DodiAgentState, LifetimesAndOrder) {
    DodiAgentState state;
    const double t = 100'000;
    state.ingest({event("w", DodiAgentPhase::working, t), event("n", DodiAgentPhase::needsYou, t - 1000),
                  event("d", DodiAgentPhase::done, t - 10), event("d2", DodiAgentPhase::done, t - 10)},
                 t);
    const auto live = state.sessions(t);
    ASSERT_EQ(live.size(), 4U);
    EXPECT_EQ(live[0].sessionID, "n");
    EXPECT_EQ(live[1].sessionID, "d");
    EXPECT_EQ(live[2].sessionID, "d2");
    EXPECT_EQ(live[3].sessionID, "w");
    EXPECT_EQ(state.mostUrgent(t)->sessionID, "n");

    // Joins the session IDs with a space after each, so one string comparison checks both
    // membership and order.
    auto ids = [&](double now) {
        std::string text;
        for (const auto& e : state.sessions(now))
            text += e.sessionID + " ";
        return text;
    };
    // A session is gone at the very second its lifetime ends. The done events date from t - 10 and
    // live 600 s: present after 599.9, gone after 600. The waiting one dates from t - 1000 and
    // ends at t + 800, the working one at t + 7200.
    EXPECT_EQ(ids(t - 10 + 599.9), "n d d2 w ");
    EXPECT_EQ(ids(t - 10 + 600), "n w ");
    EXPECT_EQ(ids(t - 1000 + 1800), "w ");
    EXPECT_EQ(ids(t + 7199), "w ");
    EXPECT_EQ(ids(t + 7200), "");
    EXPECT_FALSE(state.mostUrgent(t + 7200));
}

// In total 202 events go in and both lists hold 200, so the two oldest, s0 and s1, drop out. At
// 6000 the oldest is 5000 s old, still within the 7200 s of a working session, so it is the cap
// and not age that removes them.
TEST(DodiAgentState, CapsAndClear) {
    DodiAgentState state;
    std::vector<DodiAgentEvent> events;
    for (int i = 0; i < 201; ++i)
        events.push_back(event("s" + std::to_string(i), DodiAgentPhase::working, 1000 + i));
    events.push_back(event("x", DodiAgentPhase::working, 5000, DodiProvider::codex));
    state.ingest(events, 6000);
    EXPECT_EQ(state.latest.size(), 200U);
    EXPECT_FALSE(state.latest.contains("claude:s0"));
    EXPECT_FALSE(state.latest.contains("claude:s1"));
    EXPECT_TRUE(state.latest.contains("codex:x"));
    EXPECT_EQ(state.seen.size(), 200U);
    EXPECT_EQ(state.seen.front().sessionID, "s2");

    // Clearing a provider removes its sessions but leaves seen alone. Otherwise the same lines,
    // read again, would count as new and bring the cleared sessions back.
    const auto seen = state.seen;
    state.clear(DodiProvider::claude);
    EXPECT_EQ(state.latest.size(), 1U);
    EXPECT_TRUE(state.latest.contains("codex:x"));
    EXPECT_EQ(state.seen, seen);
}

// Surrounding blanks are trimmed and a missing "/dev/" is added. After "pts/" come one to six
// digits, after "tty" one to 32 letters or digits: 123456 passes and 1234567 does not. Quotes and
// other punctuation are refused, which matters because the device is later placed inside a script.
TEST(DodiAgentTarget, TerminalDevices) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ttys003", "/dev/ttys003"},
        {"/dev/ttys003", "/dev/ttys003"},
        {" /dev/ttys003 \n", "/dev/ttys003"},
        {"pts/7", "/dev/pts/7"},
        {"/dev/pts/123456", "/dev/pts/123456"},
        {"/dev/pts/1234567", std::nullopt},
        {"/dev/pts/", std::nullopt},
        {"/dev/pts/1a", std::nullopt},
        {"/dev/console", std::nullopt},
        {"tty", std::nullopt},
        {"tty" + std::string(32, 'a'), "/dev/tty" + std::string(32, 'a')},
        {"tty" + std::string(33, 'a'), std::nullopt},
        {"/dev/tty\"; do shell script \"x", std::nullopt},
        {"/dev/tty-1", std::nullopt},
    };
    for (const auto& [text, device] : cases)
        EXPECT_EQ(DodiAgentTarget::parseTTY(text), device) << text;
}

// Accepts an absolute path of up to 1024 bytes (the slash plus 1023) or a bare name of up to 160.
// Refused are the control characters 0x7f and U+0085, the invisible direction mark U+200E and
// bytes that are not UTF-8. Shell syntax is not looked at, so a path that passes must still be
// quoted before it reaches a shell.
TEST(DodiAgentTarget, DirectoryText) {
    EXPECT_TRUE(DodiAgentTarget::validDirectoryMetadata("/"));
    EXPECT_TRUE(DodiAgentTarget::validDirectoryMetadata("shop"));
    EXPECT_TRUE(DodiAgentTarget::validDirectoryMetadata("/home/ann/$(rm -rf ~)"));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata(""));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("src/app"));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("/a\x7f"));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("/a\xc2\x85"));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("/a\xe2\x80\x8e"));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("/a\xff"));
    EXPECT_TRUE(DodiAgentTarget::validDirectoryMetadata("/" + std::string(1023, 'a')));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata("/" + std::string(1024, 'a')));
    EXPECT_TRUE(DodiAgentTarget::validDirectoryMetadata(std::string(160, 'a')));
    EXPECT_FALSE(DodiAgentTarget::validDirectoryMetadata(std::string(161, 'a')));
}

// Without a terminal ID there is no target. A known terminal needs a usable device and an editor
// an absolute folder; when that detail is missing or refused, the choice falls back to the
// application alone, as it does for an unknown ID.
TEST(DodiAgentTarget, Choose) {
    using T = DodiAgentTarget;
    const std::string cursor = "com.todesktop.230313mzl4w4u92";
    EXPECT_FALSE(T::choose(std::nullopt, "/dev/ttys001", "/home/ann"));
    EXPECT_EQ(T::choose("com.apple.Terminal", "ttys001", std::nullopt), T::terminal("/dev/ttys001"));
    EXPECT_EQ(T::choose("com.apple.Terminal", std::nullopt, std::nullopt), T::application("com.apple.Terminal"));
    EXPECT_EQ(T::choose("com.apple.Terminal", "/dev/console", std::nullopt), T::application("com.apple.Terminal"));
    EXPECT_EQ(T::choose("com.googlecode.iterm2", "/dev/ttys002", std::nullopt), T::iTerm("/dev/ttys002"));
    EXPECT_EQ(T::choose("org.gnome.Terminal", "/dev/pts/4", std::nullopt), T::terminal("/dev/pts/4"));
    EXPECT_EQ(T::choose(cursor + ".helper", std::nullopt, "/Users/ann/shop"), T::project(cursor, "/Users/ann/shop"));
    EXPECT_EQ(T::choose(cursor, std::nullopt, "shop"), T::application(cursor));
    EXPECT_EQ(T::choose("com.microsoft.VSCode", "/dev/pts/1", "/home/a"),
              T::project("com.microsoft.VSCode", "/home/a"));
    // Only a suffix that starts with a dot is cut off. The Insiders build merely shares the
    // beginning of the name and has to stay an application of its own.
    EXPECT_EQ(T::canonicalBundleID("com.microsoft.VSCodeInsiders"), "com.microsoft.VSCodeInsiders");
    EXPECT_EQ(T::canonicalBundleID("com.microsoft.VSCode.helper.Renderer"), "com.microsoft.VSCode");
    EXPECT_EQ(T::canonicalBundleID("com.microsoft.VSCodeX"), "com.microsoft.VSCodeX");
    EXPECT_EQ(T::choose("org.example.Unknown", "/dev/pts/1", "/x"), T::application("org.example.Unknown"));
}

TEST(DodiAgentTarget, ScriptsHoldOnlyACanonicalDevice) {
    const auto terminal = DodiAgentTarget::terminal("/dev/ttys003").appleScript();
    ASSERT_TRUE(terminal);
    // The script is a fixed head of 175 bytes, the 12 bytes of the device and a fixed tail of 308,
    // 495 in all. The iTerm script has a longer head and a tail of the same length. An edit to
    // either template has to update these counts.
    EXPECT_EQ(terminal->size(), 175U + 12U + 308U);
    EXPECT_EQ(terminal->substr(175, 12), "/dev/ttys003");
    EXPECT_TRUE(terminal->starts_with("with timeout of 5 seconds\n    tell application id \"com.apple.Terminal\""));
    EXPECT_TRUE(terminal->ends_with("end timeout\nreturn false"));
    const auto iTerm = DodiAgentTarget::iTerm("/dev/ttys003").appleScript();
    ASSERT_TRUE(iTerm);
    EXPECT_EQ(iTerm->size(), 229U + 12U + 308U);
    // The factory functions accept text as given, so appleScript checks the device again and
    // returns nothing unless it is already in full form. It does not complete "ttys003".
    EXPECT_FALSE(DodiAgentTarget::terminal("ttys003").appleScript());
    EXPECT_FALSE(DodiAgentTarget::terminal("/dev/ttys003\" & quit").appleScript());
    EXPECT_FALSE(DodiAgentTarget::project("com.microsoft.VSCode", "/x").appleScript());
    EXPECT_FALSE(DodiAgentTarget::application("com.apple.Terminal").appleScript());
}

// Only needsYou blinks: 10.1 falls in the lit part of the cycle and 10.3 in the dim part. A true
// last argument keeps the lamp lit at 10.3 too. Infinity and NaN leave no usable remainder and
// must end up lit, not dim.
TEST(DodiAgentLamp, Poses) {
    using P = DodiAgentPhase;
    EXPECT_FALSE(DodiAgentLamp::pose(std::nullopt, 1, false));
    EXPECT_EQ(DodiAgentLamp::pose(P::working, 1, false), "lamp-amber");
    EXPECT_EQ(DodiAgentLamp::pose(P::done, 1, false), "lamp-green");
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, 10.1, false), "lamp-red");
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, 10.3, false), "lamp-red-dim");
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, 10.3, true), "lamp-red");
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, std::numeric_limits<double>::infinity(), false), "lamp-red");
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, NAN, false), "lamp-red");
    // The remainder keeps the sign of the time, so a negative time is always lit.
    EXPECT_EQ(DodiAgentLamp::pose(P::needsYou, -0.3, false), "lamp-red");
}
