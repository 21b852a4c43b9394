/*
 * Checks the calendar client from the command lines it builds to the results, errors, cache and
 * log lines it makes of the answers. GCal is given its runner, clock and pause function, so the
 * fixture can note timeouts and pauses and set the time itself. A run goes to a script under
 * Node.js, steered by control.json and recorded in calls.jsonl, or, once a test gives fakeReply a
 * value, to an answer held in memory. The last tests call runScript directly and check how child
 * processes end.
 */
#include "Orlek/GCal.hpp"

#include "Support.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;
using quillabode::testing::ManualScheduler;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

// Owns everything around GCal. Members are built in the order of their declarations, and later
// ones use earlier ones: config needs home, suite and environment, log needs config and clock, and
// gcal needs all three of config, log and clock. Moving one of them up would pass on an object
// that is not built yet.
class GCalTest : public ::testing::Test {
protected:
    // The config's lookup reads `environment` when it is called, so INTERN_NODE can be set in the
    // body, after config was built. The reply comes after the script is installed and gives it a
    // control file before the first run.
    GCalTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [this](const std::string& name) {
                     auto found = environment.find(name);
                     return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
                 }),
          clock(Date::fromUnix(1767643200)), // 2026-01-05T20:00:00Z, already the 6th in the intern's zone
          log(config.logURL(), clock),
          gcal(config, log, clock, recordingRunner(), [this](double seconds) { pauses.push_back(seconds); }) {
        environment["INTERN_NODE"] = nodeExecutable().string();
        installStandIn("cal.mjs", config.calScript());
        reply("");
    }

    /// Runs the real stand-in through Node.js, or (for the tables of envelopes) answers with `fakeReply`
    /// without a process, recording the arguments as the stand-in would.
    GCal::Runner recordingRunner() {
        // Looks at fakeReply during each call, so a test can switch to memory answers although
        // gcal was built earlier. The timeout is noted either way.
        return [this](const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::string_view account, double timeout) {
            timeouts.push_back(timeout);
            if (!fakeReply) return runScript(executable, arguments, account, timeout);
            // The first argument is the script path; leaving it out makes this list match the argv
            // that the script records.
            fakeCalls.push_back(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
            return ScriptRun{*fakeReply, 0};
        };
    }

    std::filesystem::path brain() const { return config.calScript().parent_path(); }
    void control(const Json& value) { writeText(brain() / "control.json", value.dump()); }
    // Feeds whichever source is active, so a test that wants memory answers must set fakeReply
    // before calling this.
    void reply(const std::string& text) {
        if (fakeReply)
            fakeReply = text;
        else
            control(Json{{"reply", text}});
    }
    std::size_t callCount() const { return fakeReply ? fakeCalls.size() : calls().size(); }
    // Holds the runs of the real script; callCount() and argv() also cover the answers from
    // fakeReply.
    std::vector<Json> calls() const { return recordedLines(brain() / "calls.jsonl"); }
    std::vector<std::string> argv(std::size_t call) const {
        if (fakeReply) return fakeCalls.at(call);
        return calls().at(call)["argv"].get<std::vector<std::string>>();
    }
    // A log that was never written reads as empty text, so a search in it fails as an expectation
    // instead of throwing.
    std::string logText() const { return std::filesystem::exists(config.logURL()) ? readText(config.logURL()) : ""; }

    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
    Config config;
    ManualScheduler clock;
    InternLog log;
    std::vector<double> timeouts;
    std::vector<double> pauses;
    std::optional<std::string> fakeReply;
    std::vector<std::vector<std::string>> fakeCalls;
    GCal gcal;
};

// The clock stands at 20:00 UTC on the 5th, yet the command must name the 6th, because the day is
// taken in the intern's zone. The two variables are set in the test's own process: the stale
// account must be replaced by the requested one and the key must not reach the script, while HOME
// must.
TEST_F(GCalTest, AgendaRunsTheScriptForTodayInTheInternsZone) {
    ::setenv("ELEVENLABS_API_KEY", "secret-key", 1);
    ::setenv("GTASKS_ACCOUNT", "stale", 1);
    reply(R"({"ok":true,"events":[{"id":"e1","title":"Standup","day":"2026-01-06","start":"09:30","end":"09:45",)"
          R"("my_status":"accepted","people":3}],"extra":1})");
    const auto events = gcal.agenda("personal", 7);
    ::unsetenv("ELEVENLABS_API_KEY");
    ::unsetenv("GTASKS_ACCOUNT");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Standup");
    ASSERT_EQ(callCount(), 1u);
    // Copies the entry, since calls() returns a temporary list.
    const auto call = calls()[0];
    EXPECT_EQ(call["script"], config.calScript().string());
    EXPECT_EQ(argv(0), (std::vector<std::string>{"agenda", "2026-01-06", "7"}));
    EXPECT_EQ(call["env"]["GTASKS_ACCOUNT"], "personal");
    EXPECT_FALSE(call["env"].contains("ELEVENLABS_API_KEY"));
    EXPECT_TRUE(call["env"].contains("HOME"));
    EXPECT_EQ(timeouts, std::vector<double>{30});
}

TEST_F(GCalTest, AgendaFailuresByEnvelope) {
    // Having any value is what turns on the memory answers; reply() then replaces the text.
    fakeReply = "";
    struct Case {
        std::string output;
        CalendarError::Kind kind;
        std::string reason;
    };
    // The first five outputs mean "no response": no text, no `ok`, two JSON values, an `ok` that
    // is not a boolean, and an event without its fields. auth_expired wins even beside `ok` and
    // `events`, while another error text there does no harm. An incomplete answer without an error
    // text gives "unknown".
    const Case cases[] = {
        {"", CalendarError::Kind::failed, "no response"},
        {R"({"events":[]})", CalendarError::Kind::failed, "no response"},
        {R"({"ok":true,"events":[]} {"ok":true})", CalendarError::Kind::failed, "no response"},
        {R"({"ok":"yes","events":[]})", CalendarError::Kind::failed, "no response"},
        {R"({"ok":true,"events":[{"id":"e1"}]})", CalendarError::Kind::failed, "no response"},
        {R"({"ok":true,"events":[],"error":"auth_expired"})", CalendarError::Kind::authExpired, "auth_expired"},
        {R"({"ok":false,"error":"auth_expired"})", CalendarError::Kind::authExpired, "auth_expired"},
        {R"({"ok":true})", CalendarError::Kind::failed, "unknown"},
        {R"({"ok":true,"error":"quota"})", CalendarError::Kind::failed, "quota"},
        {R"({"ok":false,"events":[],"error":"boom"})", CalendarError::Kind::failed, "boom"},
    };
    for (const auto& c : cases) {
        reply(c.output);
        try {
            gcal.agenda("work", 7);
            // Reached only when agenda() returns, so a missing exception fails the row.
            ADD_FAILURE() << c.output;
        } catch (const CalendarError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.output;
            EXPECT_EQ(error.reason(), c.reason) << c.output;
        }
    }
    // "ok" with "events" succeeds even beside an error text.
    reply(R"({"ok":true,"events":[],"error":"partial"})");
    EXPECT_TRUE(gcal.agenda("work", 7).empty());
}

TEST_F(GCalTest, FreeNeedsBothListsAndPassesTheSlotUnchanged) {
    reply(R"({"ok":true,"free":[{"email":"r1@x","name":"Room 1","seats":4,"n":2}],"busy":["Room 2"]})");
    const auto availability = gcal.free("work", "2026-01-07", "10:00", "10:30");
    ASSERT_TRUE(availability.free && availability.busy);
    EXPECT_EQ(availability.free->at(0).email, "r1@x");
    EXPECT_EQ(*availability.busy, std::vector<std::string>{"Room 2"});
    EXPECT_EQ(argv(0), (std::vector<std::string>{"free", "2026-01-07", "10:00", "10:30"}));
    // A search for free rooms gets 60 seconds, twice the agenda's limit.
    EXPECT_EQ(timeouts, std::vector<double>{60});

    // `free` without `busy` is refused even though `ok` is true, so a missing list is not taken
    // for an empty one.
    reply(R"({"ok":true,"free":[]})");
    try {
        gcal.free("work", "2026-01-07", "10:00", "10:30");
        ADD_FAILURE();
    } catch (const CalendarError& error) {
        EXPECT_EQ(error.reason(), "unknown");
    }
}

TEST_F(GCalTest, PeopleAreCachedForSixHoursPerAccount) {
    fakeReply = "";
    reply(R"({"ok":true,"people":[{"email":"a@x","name":"Ann Lee","n":4},{"email":"b@x","name":"Bo","n":1}]})");
    EXPECT_EQ(gcal.people("work").size(), 2u);
    EXPECT_NE(logText().find("Z people [work]: 2\n"), std::string::npos);
    // Just inside the limit at 5 h 59 min; the minute added further down makes exactly six hours,
    // which already counts as stale. The personal fetch in between shows that accounts do not
    // share an entry.
    clock.advance(5 * 3600 + 59 * 60);
    EXPECT_EQ(gcal.people("work").size(), 2u);
    EXPECT_EQ(callCount(), 1u);
    EXPECT_EQ(gcal.people("personal").size(), 2u);
    EXPECT_EQ(callCount(), 2u);
    clock.advance(60);
    EXPECT_EQ(gcal.people("work").size(), 2u);
    EXPECT_EQ(callCount(), 3u);
    // Runs are numbered across accounts: 0 is work, 1 is personal and 2 is work again.
    EXPECT_EQ(argv(2), std::vector<std::string>{"people"});
    EXPECT_EQ(timeouts, (std::vector<double>{60, 60, 60}));

    // A failed fetch once the entry is stale gives nothing, not the old list.
    reply(std::string(250, 'x'));
    // Seven hours after the last fetch for work its entry is stale. The log keeps the first 200 of
    // the 250 characters, which bounds the line however long a bad answer is.
    clock.advance(7 * 3600);
    EXPECT_TRUE(gcal.people("work").empty());
    EXPECT_NE(logText().find("Z people failed: " + std::string(200, 'x') + "\n"), std::string::npos);
}

TEST_F(GCalTest, EmptyOutputIsAFailedFetch) {
    fakeReply = "";
    EXPECT_TRUE(gcal.people("work").empty());
    EXPECT_TRUE(gcal.rooms("work").empty());
    // Both lines end right after the colon and space, as there is no output to quote.
    const auto text = logText();
    EXPECT_NE(text.find("Z people failed: \n"), std::string::npos);
    EXPECT_NE(text.find("Z rooms failed: \n"), std::string::npos);
    // auth_expired is not examined here.
    reply(R"({"ok":false,"error":"auth_expired"})");
    // agenda() throws for this same answer, while rooms() gives an empty list.
    EXPECT_TRUE(gcal.rooms("work").empty());
}

TEST_F(GCalTest, RoomsAreCachedLikePeople) {
    fakeReply = "";
    reply(R"({"ok":true,"rooms":[{"email":"r@x","name":"Big Room","seats":8,"n":3}]})");
    EXPECT_EQ(gcal.rooms("work").size(), 1u);
    // From here on a fetch would fail, so getting the room again proves that it came from the
    // cache.
    reply("");
    EXPECT_EQ(gcal.rooms("work").size(), 1u);
    EXPECT_EQ(callCount(), 1u);
    EXPECT_EQ(argv(0), std::vector<std::string>{"rooms"});
}

// Makes an action with only op and id set. The default id suits changes to an existing event; a
// create passes an empty one, as its event does not exist yet.
Action action(std::string op, std::string id = "e1") {
    Action a;
    a.op = std::move(op);
    a.id = std::move(id);
    return a;
}

TEST_F(GCalTest, ChangesRunTheirCommandLines) {
    fakeReply = "";
    reply(R"({"ok":true})");
    Action create = action("create", "");
    create.title = "Lunch";
    create.date = "2026-01-07";
    create.start = "13:00";
    create.end = "14:00";
    create.room = "Big Room";
    Action invite = action("invite");
    invite.guests = std::vector<std::string>{"a@x", "Bo"};
    Action addroom = action("addroom");
    addroom.room = "r@x";

    // The three answers to an invitation share the `respond` command and pass their op as the last
    // argument. Guests travel as a JSON array in a single argument, and having none gives []
    // rather than a missing argument.
    const std::pair<Action, std::vector<std::string>> cases[] = {
        {action("delete"), {"delete", "e1"}},
        {action("declined"), {"respond", "e1", "declined"}},
        {action("accepted"), {"respond", "e1", "accepted"}},
        {action("tentative"), {"respond", "e1", "tentative"}},
        {invite, {"invite", "e1", R"(["a@x","Bo"])"}},
        {action("invite"), {"invite", "e1", "[]"}},
        {addroom, {"addroom", "e1", "r@x"}},
    };
    std::size_t call = 0;
    for (const auto& [change, expected] : cases) {
        EXPECT_TRUE(gcal.apply(change, "work")) << change.op;
        // Advances with each run, so after the seven rows it is 7, the index of the create that
        // follows.
        EXPECT_EQ(argv(call++), expected);
    }
    EXPECT_TRUE(gcal.apply(create, "work"));
    const auto created = argv(call);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], "create");
    // Parsing and dumping must give back the same text, so the argument is already in the compact
    // form that Json writes.
    EXPECT_EQ(parseJson(created[1])->dump(), created[1]);
    EXPECT_EQ(*parseJson(created[1]), (Json{{"title", "Lunch"},
                                            {"date", "2026-01-07"},
                                            {"start", "13:00"},
                                            {"end", "14:00"},
                                            {"guests", Json::array()},
                                            {"room", "Big Room"}}));
    // An unset room leaves its key out, whereas the unset guests above were sent as an empty
    // array.
    create.room.reset();
    EXPECT_TRUE(gcal.apply(create, "work"));
    EXPECT_FALSE(parseJson(argv(call + 1)[1])->contains("room"));
    // Covers nine runs: seven from the table and two creates.
    for (double timeout : timeouts)
        EXPECT_EQ(timeout, 30);
    EXPECT_NE(logText().find("Z apply [work] declined e1 -> ok\n"), std::string::npos);
}

// Sends one row of the table above through Node.js, to check that the arguments and the account
// survive a real process start.
TEST_F(GCalTest, AChangeRunsTheRealScriptWithTheAccount) {
    reply(R"({"ok":true})");
    EXPECT_TRUE(gcal.apply(action("declined"), "personal"));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(argv(0), (std::vector<std::string>{"respond", "e1", "declined"}));
    EXPECT_EQ(calls()[0]["env"]["GTASKS_ACCOUNT"], "personal");
    EXPECT_EQ(timeouts, std::vector<double>{30});
    EXPECT_NE(logText().find("Z apply [personal] declined e1 -> ok\n"), std::string::npos);
}

TEST_F(GCalTest, AFailedChangeLogsTheScriptsWholeOutput) {
    fakeReply = "";
    // A well-formed refusal and text that is not JSON both make apply() return false, and both are
    // logged as they were received.
    reply(R"({"ok":false,"error":"forbidden"})");
    EXPECT_FALSE(gcal.apply(action("delete"), "work"));
    reply("not json");
    EXPECT_FALSE(gcal.apply(action("accepted"), "work"));
    // addRoom() is a separate way in, but it reports failure in the same manner.
    EXPECT_FALSE(gcal.addRoom("e1", "r@x", "work"));
    const auto text = logText();
    EXPECT_NE(text.find(R"(Z apply [work] delete e1 -> {"ok":false,"error":"forbidden"})"), std::string::npos);
    EXPECT_NE(text.find("Z apply [work] accepted e1 -> not json\n"), std::string::npos);
}

TEST_F(GCalTest, LookupsUnknownOpsAndRoomlessAddroomRunNothing) {
    fakeReply = "";
    reply(R"({"ok":true})");
    // rooms is a lookup and not a change, cancel and the empty op are not known, and this addroom
    // has no room set. apply() reports each of them as not done.
    for (const auto& change : {action("rooms"), action("cancel"), action("addroom"), action("")})
        EXPECT_FALSE(gcal.apply(change, "work")) << change.op;
    EXPECT_TRUE(calls().empty());
}

TEST_F(GCalTest, DryRunLogsChangesForTheNamedAccountOnly) {
    fakeReply = "";
    reply(R"({"ok":true})");
    // The variable is read again as it changes, so the same gcal follows it: an account's name
    // makes that account dry and leaves work live, 1 makes work dry too, and 0 turns the dry run
    // off.
    environment["INTERN_DRY_RUN"] = "personal";
    Action create = action("create", "");
    create.title = "Lunch";
    create.guests = std::vector<std::string>{"a@x", "b@x"};
    EXPECT_TRUE(gcal.apply(create, "personal"));
    EXPECT_TRUE(calls().empty());
    // A dry change reports success after a pause of 0.4 seconds, which the fixture notes instead
    // of waiting.
    EXPECT_EQ(pauses, std::vector<double>{0.4});
    // The empty id leaves two spaces before the title, and the empty room leaves a space at the
    // end of the line. In the addroom line further down it is the title that is empty.
    EXPECT_NE(logText().find("Z DRY RUN [personal]: would create  Lunch guests [\"a@x\", \"b@x\"] room \n"),
              std::string::npos);
    EXPECT_TRUE(gcal.apply(action("delete"), "work"));
    // One run in total: the dry create added none, and the delete for work did run.
    EXPECT_EQ(callCount(), 1u);

    environment["INTERN_DRY_RUN"] = "1";
    Action addroom = action("addroom");
    addroom.room = "r@x";
    EXPECT_TRUE(gcal.apply(addroom, "work"));
    EXPECT_NE(logText().find("Z DRY RUN [work]: would addroom e1  guests [] room r@x\n"), std::string::npos);
    EXPECT_TRUE(gcal.addRoom("e2", "r@x", "work"));
    EXPECT_NE(logText().find("Z DRY RUN [work]: would add room r@x to e2\n"), std::string::npos);
    EXPECT_EQ(callCount(), 1u);
    environment["INTERN_DRY_RUN"] = "0";
    EXPECT_FALSE(gcal.isDry("work"));
}

// Reuses the fixture for its script and control file but calls runScript itself, so these runs
// pass through neither gcal nor the list of timeouts.
class ScriptRunnerTest : public GCalTest {
protected:
    ScriptRun runFor(double timeout) {
        return runScript(nodeExecutable(), {config.calScript().string(), "agenda"}, "work", timeout);
    }
};

TEST_F(ScriptRunnerTest, StatusAndTextOfAChild) {
    // A program that cannot be started gives -1, which no exit code of a child can equal; after a
    // normal exit the status is the child's own code. What a child writes to its error output is
    // not part of the text.
    EXPECT_EQ(runScript(home.path() / "missing", {}, "work", 5), (ScriptRun{"", -1}));
    EXPECT_EQ(runScript("/bin/sh", {"-c", "printf hi; exit 3"}, "work", 5), (ScriptRun{"hi", 3}));
    EXPECT_EQ(runScript("/bin/sh", {"-c", "printf hi >&2"}, "work", 5), (ScriptRun{"", 0}));
    // The byte ff cannot occur in UTF-8, so the whole text comes back empty although the script
    // ended with status 0.
    control(Json{{"mode", "hex"}, {"hex", "7b22ff227d"}});
    // The script exits at once: the limit only has to cover node's start on a loaded machine.
    EXPECT_EQ(runFor(20), (ScriptRun{"", 0}));
    // A damaged account name never reaches the script's environment.
    EXPECT_EQ(runScript("/bin/sh", {"-c", "printf hi"}, "../work", 5), (ScriptRun{"", -1}));
}

TEST_F(ScriptRunnerTest, ATimedOutScriptEndsWithWhatItPrinted) {
    // For a child ended by a signal the status is the signal's number, and the text it printed
    // before that is kept.
    control(Json{{"mode", "hang"}, {"reply", "partial"}});
    // Long enough for node to start and print on a loaded machine; the run always lasts the whole limit.
    EXPECT_EQ(runFor(12), (ScriptRun{"partial", SIGTERM}));
}

TEST_F(ScriptRunnerTest, AScriptThatIgnoresTheTerminationRequestIsKilled) {
    // SIGKILL cannot be caught or ignored, so it ends a child that has refused the gentler
    // request. The status then names the signal that worked, not the one sent first.
    control(Json{{"mode", "ignoreTerm"}, {"reply", "partial"}});
    // Long enough for node to start and install its handler on a loaded machine.
    EXPECT_EQ(runFor(12), (ScriptRun{"partial", SIGKILL}));
    EXPECT_TRUE(std::filesystem::exists(brain() / "ready"));
}

TEST_F(ScriptRunnerTest, AGrandchildHoldingTheOutputIsEndedWithTheGroup) {
    control(Json{{"mode", "grandchild"}, {"reply", R"({"ok":true})"}});
    // The runner reads until the time limit while the grandchild holds the output, so node's own start and exit
    // must fit well inside it, however loaded the machine.
    const auto run = runFor(20);
    // The answer and node's own exit status are kept, even though the output stayed open until the
    // limit and the group had to be ended.
    EXPECT_EQ(run.out, R"({"ok":true})");
    EXPECT_EQ(run.status, 0);
    const auto pid = readText(brain() / "grandchild.pid");
    // On Linux this file gives the state of a process right after its name in brackets: Z for a
    // zombie, X for dead.
    const auto stat = std::filesystem::path("/proc") / pid / "stat";
    // Gone, or a zombie waiting for its new parent; it may take a moment to get there after closing its output.
    const auto ended = [&] {
        std::error_code error;
        if (!std::filesystem::exists(stat, error)) return true;
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The process can vanish between the check and the read, which leaves the text empty and
        // counts as ended.
        return text.empty() || text.find(") Z ") != std::string::npos || text.find(") X ") != std::string::npos;
    };
    // Waits at most 200 * 50 ms = 10 seconds. The check after the loop asks once more, so running
    // out of time fails the test.
    for (int i = 0; i < 200 && !ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ended());
}

} // namespace
