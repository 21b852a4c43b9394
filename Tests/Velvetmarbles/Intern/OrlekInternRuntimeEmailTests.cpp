// The intern's e-mail sign-in on its own: the user's sign-in tool run for the selected account, its end
// reported once, at most one tool at a time, and one left waiting ended after five minutes.
#include "Intern/OrlekInternRuntimeEmail.hpp"

#include "ManualScheduler.hpp"
#include "OrlekSignInTool.hpp"
#include "OrlekTestConfig.hpp"
#include "TestSupport.hpp"

#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The shared test config with an e-mail part on a manual clock. The base is built first, so config
// is ready when email takes it, and each report of a change adds one to changes.
struct EmailRig : OrlekTestConfig {
    EmailRig() { environment["INTERN_NODE"] = "/usr/bin/node"; }

    ManualScheduler scheduler{Date{789276600}};
    int changes = 0;
    OrlekInternRuntimeEmail email{config, scheduler, [this] { ++changes; }};

    // What the tool wrote down about its last run, or a null value if that cannot be parsed.
    Json toolRecord() {
        const auto record = parseJson(readText(home.path() / "code/brindlemoor/argv.json"));
        return record ? *record : Json();
    }
};

} // namespace

TEST(OrlekInternRuntimeEmail, TheConnectionReportsHowTheSignInEnded) {
    PosterInstalled poster;
    EmailRig rig;

    // Without the tool nothing can open.
    rig.email.connectEmail();
    EXPECT_EQ(rig.email.connectionMessage(), "Google connection couldn't open.");
    EXPECT_FALSE(rig.email.isConnectingEmail());
    // A failure to open is reported too, and it counts in the totals below.
    EXPECT_EQ(rig.changes, 1);

    installSignInTool(rig.home.path(), "1");
    rig.email.connectEmail();
    EXPECT_EQ(rig.email.connectionMessage(), "Continue in your browser");
    // The third change is the tool's end, after the failed opening and the start. A real process
    // is running, so the event loop has to turn until its end arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.email.isConnectingEmail() && rig.changes == 3; }, 30000));
    EXPECT_EQ(rig.email.connectionMessage(), "Connection wasn't completed. Try again.");
    const auto record = rig.toolRecord();
    EXPECT_EQ(record["account"], "work");
    EXPECT_EQ(record["argv"], Json::array({"work", "--gmail-read"}));
    QTest::qWait(50);
    EXPECT_EQ(rig.changes, 3) << "one report per sign-in";

    // The tool signs in the account selected at the time of the click.
    installSignInTool(rig.home.path(), "0");
    rig.suite.setString("calendar", "personal");
    rig.email.connectEmail();
    // Two more changes, the start and the end, on top of the three before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.changes == 5; }, 30000));
    EXPECT_EQ(rig.email.connectionMessage(), "");
    EXPECT_EQ(rig.toolRecord()["account"], "personal");
    EXPECT_EQ(rig.toolRecord()["argv"], Json::array({"personal", "--gmail-read"}));
}

TEST(OrlekInternRuntimeEmail, ASignInInProgressEndsAfterFiveMinutesOrWhenEnded) {
    PosterInstalled poster;
    EmailRig rig;
    installSignInTool(rig.home.path(), "hang");
    rig.email.connectEmail();
    ASSERT_TRUE(rig.email.isConnectingEmail());
    rig.email.connectEmail();
    EXPECT_EQ(rig.changes, 1) << "a second click starts nothing";

    rig.scheduler.advance(299);
    EXPECT_TRUE(rig.email.isConnectingEmail());
    // This completes 300 s on the manual clock. The tool is ended then, but the news of its end
    // still comes through the real event loop, hence the wait.
    rig.scheduler.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.email.isConnectingEmail() && rig.changes == 2; }, 30000));
    EXPECT_EQ(rig.email.connectionMessage(), "Connection wasn't completed. Try again.");

    rig.email.connectEmail();
    ASSERT_TRUE(rig.email.isConnectingEmail());
    const int changes = rig.changes;
    // Takes effect before it returns and reports no change, so both the count and the message stay
    // as they were.
    rig.email.endSignIn();
    EXPECT_FALSE(rig.email.isConnectingEmail());
    QTest::qWait(100);
    EXPECT_EQ(rig.changes, changes) << "the ended tool's later report changes nothing";
    EXPECT_EQ(rig.email.connectionMessage(), "Continue in your browser");
}
