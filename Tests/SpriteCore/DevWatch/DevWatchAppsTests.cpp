/*
 * Checks three parts of the developer watch: which running apps may be listed and forced to quit,
 * how the computer is kept awake, and how network rates come from two samples. The app tests build
 * records with app() and change one property at a time. The keep-awake tests give
 * DevWatchKeepAwake a RecordingAssertions in place of the system, then compare the calls made, the
 * holds left over and the choices passed to the callback. Times are plain numbers in seconds, so
 * nothing here waits.
 */
#include "DevWatch/DevWatchApp.hpp"
#include "DevWatch/DevWatchKeepAwake.hpp"
#include "DevWatch/DevWatchNetworkRate.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>

using namespace quillabode;

namespace {

// The defaults describe an app that passes the filter for user 1000: it has a path, a start time
// other than 0, and is regular and not terminated. Each test changes just what it is about.
DevWatchApp app(std::string name, std::int32_t pid, std::uint32_t uid = 1000,
                std::string bundlePath = "/usr/share/applications/x.desktop",
                std::optional<std::string> bundleID = std::nullopt, std::uint64_t start = 5) {
    return {{pid, uid, start}, std::move(name), std::move(bundleID), std::move(bundlePath), true, false};
}

// The process number is added so that apps of the same name can be told apart in the expected
// order.
std::vector<std::string> names(const std::vector<DevWatchApp>& apps) {
    std::vector<std::string> result;
    for (const auto& a : apps)
        result.push_back(a.name + "/" + std::to_string(a.identity.pid));
    return result;
}

/// Records create and release calls; refuses the kinds it is told to.
class RecordingAssertions final : public DevWatchAwakeAssertionAPI {
public:
    std::optional<std::uint32_t> create(DevWatchAwakeAssertion assertion) override {
        calls.push_back(assertion == DevWatchAwakeAssertion::system ? "create system" : "create display");
        // The call is recorded before it is refused, so tests see failed attempts too. While
        // refuse is empty it equals neither kind, and both are granted.
        if (assertion == refuse) return std::nullopt;
        // Numbers start at 1 and a refused call uses none up, which lets a test name the hold it
        // expects to be released.
        held.insert(++next);
        return next;
    }
    void release(std::uint32_t id) override {
        calls.push_back("release " + std::to_string(id));
        held.erase(id);
    }
    std::optional<std::string> refusal() const override { return refusalText; }
    std::optional<DevWatchAwakeAssertion> refuse;
    std::optional<std::string> refusalText;
    std::vector<std::string> calls;
    std::set<std::uint32_t> held;
    std::uint32_t next = 0;
};

} // namespace

TEST(DevWatchApp, FilteredAndOrdered) {
    auto terminated = app("Gone", 700);
    terminated.terminated = true;
    auto background = app("Daemon", 701);
    background.regular = false;
    const std::vector<DevWatchApp> apps{
        app("mail", 900),
        app("Zed", 300),
        app("Mail", 800),
        app("atlas", 400),
        app("atlas", 400),
        app("Low", 99),
        app("Other", 500, 0),
        app("NoBundle", 501, 1000, ""),
        app("NoStart", 502, 1000, "/x", std::nullopt, 0),
        app("Self", 4242),
        app("Finder", 503, 1000, "/x", "com.apple.finder"),
        app("Us", 504, 1000, "/x", "com.quillabode.app"),
        app("UsDev", 505, 1000, "/x", "com.quillabode.app.dev"),
        app("UsToo", 506, 1000, "/x", "org.example.self"),
        terminated,
        background,
    };
    // Four entries remain. The two identical atlas records become one, and the order ignores case,
    // with Mail/800 before mail/900 although it was listed later. The others each break one
    // condition, such as process 99, a foreign user, an empty path, a start time of 0, or the
    // watcher's own process or bundle.
    EXPECT_EQ(names(DevWatchApp::filtered(apps, 1000, 4242, std::string("org.example.self"))),
              (std::vector<std::string>{"atlas/400", "Mail/800", "mail/900", "Zed/300"}));
    // Other belongs to user 0 and would match by owner, so the empty result shows that this user
    // is turned away as such.
    EXPECT_TRUE(DevWatchApp::filtered(apps, 0, 4242, std::nullopt).empty()) << "nothing for the superuser";
}

TEST(DevWatchAppQuitAttempt, ForceOfferedAfterThreeSecondsForTheSameApp) {
    const auto mail = app("Mail", 800);
    // The quit was asked for at 100, so force is offered from 103.0 on, that moment included.
    const DevWatchAppQuitAttempt attempt{mail, 100};
    EXPECT_FALSE(attempt.canForce(mail, 102.9));
    EXPECT_TRUE(attempt.canForce(mail, 103.0));
    EXPECT_FALSE(attempt.canForce(std::nullopt, 200));
    // Same process number, but started at 6 instead of 5: the system may give a number to a new
    // process, and forcing that one would end the wrong app.
    EXPECT_FALSE(attempt.canForce(app("Mail", 800, 1000, "/usr/share/applications/x.desktop", std::nullopt, 6), 200))
        << "a new start time";
    auto ended = mail;
    ended.terminated = true;
    EXPECT_FALSE(attempt.canForce(ended, 200));
    EXPECT_FALSE(attempt.canForce(app("Mail", 800, 1000, "/x.desktop"), 200));
    // Infinity is later than 103, so a comparison alone would allow it. Times that are not finite
    // need a check of their own.
    EXPECT_FALSE(attempt.canForce(mail, std::numeric_limits<double>::infinity()));
}

TEST(DevWatchKeepAwake, WaitsForActivationAndNeverTakesTwice) {
    auto api = std::make_shared<RecordingAssertions>();
    std::vector<bool> persisted;
    DevWatchKeepAwake keepAwake(api, false, [&](bool on) { persisted.push_back(on); });
    EXPECT_TRUE(keepAwake.setOn(true));
    // Before activate, setOn accepts and remembers the choice but takes no hold, which is why
    // requested and isOn differ here.
    EXPECT_TRUE(api->calls.empty()) << "inactive: the request waits";
    EXPECT_TRUE(keepAwake.requested());
    EXPECT_FALSE(keepAwake.isOn());
    keepAwake.activate();
    EXPECT_EQ(api->calls, (std::vector<std::string>{"create system", "create display"}));
    EXPECT_TRUE(keepAwake.isOn());
    EXPECT_TRUE(keepAwake.setOn(true));
    // Still two calls: turning on what is already on must not take a second pair, whose first
    // numbers would then be lost and never released.
    EXPECT_EQ(api->calls.size(), 2u);
    keepAwake.deactivate();
    EXPECT_TRUE(api->held.empty());
    EXPECT_TRUE(keepAwake.requested()) << "the choice stays for the next activation";
    EXPECT_FALSE(keepAwake.isOn());
    keepAwake.activate();
    EXPECT_EQ(api->held.size(), 2u);
    EXPECT_TRUE(keepAwake.setOn(false));
    EXPECT_TRUE(api->held.empty());
    // Repeated values are expected. What matters is that false appears just once, at the end, so
    // deactivating does not store the choice as off.
    EXPECT_EQ(persisted, (std::vector<bool>{true, true, true, true, false}));
}

TEST(DevWatchKeepAwake, RefusedDisplayAssertionRollsBack) {
    auto api = std::make_shared<RecordingAssertions>();
    api->refuse = DevWatchAwakeAssertion::display;
    std::vector<bool> persisted;
    DevWatchKeepAwake keepAwake(api, false, [&](bool on) { persisted.push_back(on); });
    keepAwake.activate();
    EXPECT_FALSE(keepAwake.setOn(true));
    // The system hold was granted as number 1 before the display was refused. It has to be given
    // back, or the computer would stay awake while isOn reports false.
    EXPECT_EQ(api->calls, (std::vector<std::string>{"create system", "create display", "release 1"}));
    EXPECT_FALSE(keepAwake.requested());
    EXPECT_FALSE(keepAwake.isOn());
    // The choice is stored as on before the attempt and put back to off after the refusal, so the
    // next start does not repeat a choice that failed.
    EXPECT_EQ(persisted, (std::vector<bool>{true, false}));
}

TEST(DevWatchKeepAwake, KeepsWhatTheRefusalLackedUntilAHoldWorks) {
    auto api = std::make_shared<RecordingAssertions>();
    api->refuse = DevWatchAwakeAssertion::system;
    api->refusalText = "Needs logind, which is not running";
    // A saved choice that cannot be held at activation says so through its result, as setOn does.
    DevWatchKeepAwake keepAwake(api, true, {});
    EXPECT_EQ(keepAwake.refusal(), std::nullopt);
    EXPECT_FALSE(keepAwake.activate());
    EXPECT_FALSE(keepAwake.requested());
    EXPECT_EQ(keepAwake.refusal(), "Needs logind, which is not running");
    EXPECT_TRUE(keepAwake.setOn(false)) << "turning off is never refused";
    EXPECT_EQ(keepAwake.refusal(), "Needs logind, which is not running") << "still true of this system";
    api->refusalText.reset();
    EXPECT_FALSE(keepAwake.setOn(true));
    // The API gives no reason now, so the general text takes the place of the earlier one instead
    // of leaving an outdated reason.
    EXPECT_EQ(keepAwake.refusal(), std::string(DevWatchKeepAwake::refusedText));
    api->refuse.reset();
    EXPECT_TRUE(keepAwake.setOn(true));
    EXPECT_EQ(keepAwake.refusal(), std::nullopt);
    keepAwake.deactivate();
    EXPECT_TRUE(keepAwake.activate());
}

TEST(DevWatchKeepAwake, ReleasesWhatItHoldsWhenDestroyed) {
    auto api = std::make_shared<RecordingAssertions>();
    {
        // The inner scope ends the object while the test still shares ownership of the API, so the
        // remaining holds can be counted afterwards.
        DevWatchKeepAwake keepAwake(api, true, {});
        keepAwake.activate();
        EXPECT_EQ(api->held.size(), 2u);
    }
    EXPECT_TRUE(api->held.empty());
}

TEST(DevWatchNetworkRate, RatesAcrossWrapsAndMissingInterfaces) {
    // The counters wrap at 4,294,967,296. From 4,294,967,000 that leaves 296 bytes, and with the
    // 200 after it 496, over two seconds. Upload is 250,000 bytes, or 2,000,000 bits, in the same
    // time, hence 1.0. An interface found in just one sample adds nothing, so the large totals of
    // eth0#4 do not show up as a burst.
    const DevWatchNetworkSample before{{{"eth0#2", {4'294'967'000u, 1000}}, {"wlan0#3", {0, 0}}}, 10};
    const DevWatchNetworkSample after{{{"eth0#2", {200, 1000 + 250'000}}, {"eth0#4", {999'999, 999'999}}}, 12};
    const auto rate = DevWatchNetworkRate::between(before, after);
    EXPECT_DOUBLE_EQ(rate.downloadMegabits, 8.0 * 496 / 2 / 1'000'000) << "496 bytes across the wrap";
    EXPECT_DOUBLE_EQ(rate.uploadMegabits, 1.0);
    EXPECT_EQ(DevWatchNetworkRate::between(std::nullopt, after), DevWatchNetworkRate::zero());
    auto sameTime = before;
    // Equal times would mean a division by zero, and a time that is not a number would spread into
    // the text. Both give the zero rate.
    sameTime.sampledAt = 12;
    EXPECT_EQ(DevWatchNetworkRate::between(sameTime, after).display(), "↓ 0.0 Mb/s  ↑ 0.0 Mb/s");
    sameTime.sampledAt = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(DevWatchNetworkRate::between(sameTime, after), DevWatchNetworkRate::zero());
    EXPECT_EQ((DevWatchNetworkRate{12.34, 0.5}).display(), "↓ 12.3 Mb/s  ↑ 0.5 Mb/s");
}
