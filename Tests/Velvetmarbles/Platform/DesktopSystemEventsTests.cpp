/*
 * Checks DesktopSystemEvents against a fake logind on a private D-Bus daemon. The fake and the
 * code under test use separately named connections, so a signal crosses the bus before an observer
 * appends its name to the rig's list. Delivery is asynchronous: the tests run the Qt event loop
 * until a condition holds, and prime a signal path before they compare exact sequences. A pipe
 * behind the sleep delay shows when the delay was really let go. The last two tests work with a
 * connection that was never opened.
 */
#include "Platform/DesktopSystemEvents.hpp"

#include "PrivateBus.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::PrivateBus;

namespace {

/// A stand-in for logind's manager: hands out a sleep delay (the write end of a pipe, whose read
/// end shows when every copy is closed) and names a login session.
class FakeLogind final : public QDBusVirtualObject {
public:
    explicit FakeLogind(QDBusConnection connection) : connection_(std::move(connection)) {
        connection_.registerService("org.freedesktop.login1");
        // Registered for this one path, the default option, so calls to paths below it do not
        // reach handleMessage.
        connection_.registerVirtualObject("/org/freedesktop/login1", this);
    }
    // Read ends are kept until here because released() polls the newest one long after it was
    // handed out.
    ~FakeLogind() override {
        for (int fd : readEnds_)
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning false makes QtDBus answer the caller with an error, so a method the fake does not
    // know fails at once instead of timing out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "Inhibit") {
            calls.append(message.arguments());
            int ends[2];
            if (::pipe(ends) != 0) return false;
            readEnds_.push_back(ends[0]);
            // QDBusUnixFileDescriptor duplicates the descriptor it is given, so this function
            // still owns ends[1]. Without the close below, the read end would never report a
            // hangup and released() would stay false.
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }
        // The process id asked about is not looked at: whatever it is, the answer is the same
        // session.
        if (message.member() == "GetSessionByPID") {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
            return true;
        }
        return false;
    }

    /// True once the last inhibitor handed out has been closed by every holder.
    bool released() const {
        // With nothing handed out yet the answer is false, so a wait for release cannot succeed
        // before the first Inhibit.
        if (readEnds_.empty()) return false;
        // A zero timeout makes this a snapshot. Nobody writes to the pipe, so while a write end is
        // open poll returns 0; once the last one closes it returns 1 with POLLHUP.
        pollfd probe{readEnds_.back(), POLLIN, 0};
        return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLIN)) != 0;
    }
    int inhibitCount() const { return static_cast<int>(calls.size()); }

    void emitPrepareForSleep(bool sleeping) {
        auto signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        // True announces the sleep and false the wake-up, so one sleep is two signals.
        signal << sleeping;
        connection_.send(signal);
    }

    void emitFromSession(const QString& interface, const QString& member, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(sessionPath, interface, member);
        signal.setArguments(arguments);
        connection_.send(signal);
    }

    // Arguments of the Inhibit calls only; GetSessionByPID is left out, so the size is the number
    // of delays asked for.
    QList<QVariantList> calls;
    // Used both in the reply to GetSessionByPID and as the path of session signals, so the two
    // match.
    QString sessionPath = "/org/freedesktop/login1/session/_31";

private:
    QDBusConnection connection_;
    std::vector<int> readEnds_;
};

// Members are destroyed in reverse order: events goes before the fake it talks to, and the bus
// goes last.
struct Rig {
    PrivateBus bus;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<DesktopSystemEvents> events;
    std::vector<std::string> heard;

    Rig() {
        // Without a daemon logind and events stay null, so a test must assert bus.isRunning()
        // before it uses them.
        if (!bus.isRunning()) return;
        logind = std::make_unique<FakeLogind>(bus.connect("logind"));
        const auto client = bus.connect("client");
        // One connection fills both bus slots, so the fake logind and the screen saver can share a
        // single daemon.
        events = std::make_unique<DesktopSystemEvents>(DesktopSystemEvents::Buses{
            client, client, "org.freedesktop.login1", {"org.freedesktop.ScreenSaver"}, 4242, false});
        for (auto [event, name] :
             {std::pair{SystemEvent::willSleep, "willSleep"}, std::pair{SystemEvent::didWake, "didWake"},
              std::pair{SystemEvent::screenIsLocked, "locked"},
              std::pair{SystemEvent::sessionDidResignActive, "resigned"}})
            events->observe(event, [this, name = std::string(name)] { heard.push_back(name); });
    }

    // Match rules and name owners are set up asynchronously: send until something is heard, then forget it.
    bool primedBy(const std::function<void()>& send) {
        // Each try sends once and listens for 100 ms, for up to 30 seconds in all. A single send
        // could be lost if the match rule was not in place yet.
        const bool ok = QTest::qWaitFor(
            [&] {
                send();
                return QTest::qWaitFor([&] { return !heard.empty(); }, 100);
            },
            30000);
        // Several tries may have been sent before the first was heard. The pause lets the
        // stragglers arrive, so that they are cleared too and do not count in the test proper.
        QTest::qWait(50);
        heard.clear();
        return ok;
    }

    // The session's path has to be known before its signals can be matched, so the Lock priming
    // starts only after that. On success heard is empty.
    bool sessionIsWatched() {
        return QTest::qWaitFor([&] { return !events->sessionPath().isEmpty(); }, 30000) &&
               primedBy([&] { logind->emitFromSession("org.freedesktop.login1.Session", "Lock", {}); });
    }
};

} // namespace

TEST(DesktopSystemEvents, WillSleepRunsBeforeTheDelayIsReleased) {
    Rig rig;
    ASSERT_TRUE(rig.bus.isRunning()) << "dbus-daemon did not start";
    // The delay is requested over the bus, so it is there only some time after construction.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.events->holdsSleepInhibitor(); }, 30000));
    EXPECT_EQ(rig.logind->calls.front(),
              (QVariantList{"sleep", "Quillabode", "Saving timers and places before sleep", "delay"}));
    EXPECT_FALSE(rig.logind->released());

    // Starts as true so that a handler that never runs fails the check below.
    bool releasedDuringHandler = true;
    // Looks at the pipe from inside the handler, the one moment that proves the order; afterwards
    // the delay is due to be released anyway.
    rig.events->observe(SystemEvent::willSleep, [&] { releasedDuringHandler = rig.logind->released(); });
    rig.logind->emitPrepareForSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.heard.size() == 1; }, 30000));
    EXPECT_EQ(rig.heard, std::vector<std::string>{"willSleep"});
    EXPECT_FALSE(releasedDuringHandler) << "the delay was gone before the handler ran";
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.logind->released(); }, 30000));
    EXPECT_FALSE(rig.events->holdsSleepInhibitor());

    // Waking takes a new delay for the next sleep.
    rig.logind->emitPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.events->holdsSleepInhibitor(); }, 30000));
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"willSleep", "didWake"}));
    EXPECT_EQ(rig.logind->inhibitCount(), 2);
    // released() polls the newest pipe, so this speaks of the second delay, not the one closed
    // before sleep.
    EXPECT_FALSE(rig.logind->released());
}

TEST(DesktopSystemEvents, SignalsFromOtherProgramsAreIgnored) {
    Rig rig;
    ASSERT_TRUE(rig.bus.isRunning()) << "dbus-daemon did not start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.events->holdsSleepInhibitor(); }, 30000));
    ASSERT_TRUE(rig.sessionIsWatched());

    // gdbus is not the owner of logind's name: its PrepareForSleep must change nothing.
    ASSERT_TRUE(
        rig.bus.emitWithGdbus("/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "true"));
    // A signal from the real owner, sent afterwards, arrives after gdbus's.
    rig.logind->emitFromSession("org.freedesktop.login1.Session", "Lock", {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.heard.empty(); }, 30000));
    // Had the gdbus signal been accepted, willSleep would stand before locked.
    EXPECT_EQ(rig.heard, std::vector<std::string>{"locked"});
    EXPECT_TRUE(rig.events->holdsSleepInhibitor());
    EXPECT_FALSE(rig.logind->released());
}

TEST(DesktopSystemEvents, SessionLockSwitchAndScreenSaver) {
    Rig rig;
    ASSERT_TRUE(rig.bus.isRunning()) << "dbus-daemon did not start";
    ASSERT_TRUE(rig.sessionIsWatched());
    EXPECT_EQ(rig.events->sessionPath(), rig.logind->sessionPath);

    const QVariantMap inactive{{"Active", false}};
    const QVariantMap active{{"Active", true}};
    // Active going to true must add nothing and Active going to false adds resigned; with the Lock
    // that makes two entries, not three.
    rig.logind->emitFromSession("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                {"org.freedesktop.login1.Session", active, QStringList{}});
    rig.logind->emitFromSession("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                {"org.freedesktop.login1.Session", inactive, QStringList{}});
    rig.logind->emitFromSession("org.freedesktop.login1.Session", "Lock", {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.heard.size() == 2; }, 30000));
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"resigned", "locked"}));

    // The screen saver's ActiveChanged(true) is a lock too; only from the screen saver's owner.
    auto saver = rig.bus.connect("saver");
    // The name gets its owner only now, after events was built, so the new owner has to be noticed
    // first; hence the priming below.
    ASSERT_TRUE(saver.registerService("org.freedesktop.ScreenSaver"));
    const auto sendActive = [&](bool value) {
        auto signal =
            QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << value;
        saver.send(signal);
    };
    // primedBy waits for a non-empty list and clears it at the end, so the two entries so far are
    // set aside and put back.
    const auto before = rig.heard;
    rig.heard.clear();
    ASSERT_TRUE(rig.primedBy([&] { sendActive(true); }));
    rig.heard = before;
    // The value is true, so the sender is the only reason to ignore it. Of the two sends that
    // follow, false adds nothing and true adds one locked: 2 + 1 = 3.
    ASSERT_TRUE(
        rig.bus.emitWithGdbus("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    for (bool value : {false, true})
        sendActive(value);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.heard.size() == 3; }, 30000));
    // Gives a wrongly accepted extra event time to show up before the exact comparison.
    QTest::qWait(50);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"resigned", "locked", "locked"}));
}

TEST(DesktopSystemEvents, WithoutABusNothingIsHeldOrHeard) {
    // A name that was never connected yields a QDBusConnection that is not connected.
    const QDBusConnection none("not-connected");
    DesktopSystemEvents events(DesktopSystemEvents::Buses{none, none, "org.freedesktop.login1", {}, 1, false});
    EXPECT_FALSE(events.holdsSleepInhibitor());
}

TEST(DesktopSystemEvents, ABusLeftForLaterIsReachedOnlyAtStartAndOnce) {
    const QDBusConnection none("not-connected");
    int reached = 0;
    // This constructor takes a function instead of the buses. The counter shows that construction
    // leaves it uncalled and that a second start() does not call it again.
    DesktopSystemEvents events([&] {
        ++reached;
        return DesktopSystemEvents::Buses{none, none, "org.freedesktop.login1", {}, 1, false};
    });
    EXPECT_EQ(reached, 0);
    events.start();
    events.start();
    EXPECT_EQ(reached, 1);
    EXPECT_FALSE(events.holdsSleepInhibitor());
}
