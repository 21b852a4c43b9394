#include "Platform/DevWatchPowerAssertions.hpp"

#include "PrivateBus.hpp"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::PrivateBus;

namespace {

/// Stand-ins for the screen saver and logind's manager, recording every call in order.
class StandIn final : public QDBusVirtualObject {
public:
    // One object on one connection plays both services, so handleMessage has to tell them apart by
    // interface.
    explicit StandIn(QDBusConnection connection) : connection_(std::move(connection)) {
        connection_.registerService("org.freedesktop.ScreenSaver");
        connection_.registerService("org.freedesktop.login1");
        connection_.registerVirtualObject("/org/freedesktop/ScreenSaver", this);
        connection_.registerVirtualObject("/org/freedesktop/login1", this);
    }
    ~StandIn() override {
        for (int fd : readEnds_)
            ::close(fd);
    }
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QStringList arguments;
        for (const auto& argument : message.arguments())
            arguments << argument.toString();
        calls << message.interface() + "." + message.member() + "(" + arguments.join(",") + ")";
        // Both services have a method named Inhibit. The screen saver's is picked out here by its
        // interface, and the later branch takes the other.
        if (message.member() == "Inhibit" && message.interface() == "org.freedesktop.ScreenSaver") {
            // The cookie is 7000 plus the number of calls logged so far, this one included: as the
            // second call it gets 7002.
            connection.send(message.createReply(QVariant::fromValue(uint(7000 + calls.size()))));
            return true;
        }
        if (message.member() == "UnInhibit") {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == "Inhibit") {
            int ends[2];
            if (::pipe(ends) != 0) return false;
            readEnds_.push_back(ends[0]);
            // The reply carries a duplicate, so the local write end must be closed as well or the
            // pipe never hangs up.
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }
        return false;
    }

    /// True once every copy of the last logind inhibitor handed out has been closed.
    bool inhibitorReleased() const {
        if (readEnds_.empty()) return false;
        pollfd probe{readEnds_.back(), POLLIN, 0};
        return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLIN)) != 0;
    }

    QStringList calls;

private:
    QDBusConnection connection_;
    std::vector<int> readEnds_;
};

/// The stand-in lives on a thread of its own: the code under test makes blocking calls on the main
/// thread, and a service answering from the main thread's event loop would never be heard.
class StandInThread {
public:
    explicit StandInThread(PrivateBus& bus) {
        // The order matters: the thread's loop must run and context_ must have moved there first,
        // because a blocking queued call to an object of the calling thread deadlocks.
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_, [&] { standIn_ = std::make_unique<StandIn>(bus.connect("services")); },
            Qt::BlockingQueuedConnection);
    }
    ~StandInThread() {
        QMetaObject::invokeMethod(
            &context_, [&] { standIn_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    StandIn& operator*() { return *standIn_; }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<StandIn> standIn_;
};

} // namespace

TEST(DevWatchPowerAssertions, InhibitsThroughLogindAndTheScreenSaverInOrder) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    StandInThread service(bus);
    StandIn& standIn = *service;
    const auto client = bus.connect("client");
    auto assertions = std::make_shared<DevWatchPowerAssertions>(DevWatchPowerAssertions::Buses{client, client});
    std::vector<bool> persisted;
    DevWatchKeepAwake keepAwake(assertions, false, [&](bool on) { persisted.push_back(on); });
    keepAwake.activate();
    ASSERT_TRUE(keepAwake.setOn(true));
    EXPECT_TRUE(keepAwake.isOn());
    EXPECT_FALSE(standIn.inhibitorReleased());
    keepAwake.setOn(false);
    // Polled without waiting: the descriptor has to be closed by the time setOn(false) returns.
    EXPECT_TRUE(standIn.inhibitorReleased()) << "the logind descriptor is closed";
    // Logind is call 1 and the screen saver call 2, hence cookie 7002, which must come back in
    // UnInhibit. Closing the logind descriptor leaves no entry, so there are three lines, not
    // four.
    EXPECT_EQ(standIn.calls,
              (QStringList{
                  "org.freedesktop.login1.Manager.Inhibit(idle,Quillabode,Quillabode: Zozuz Keep awake,block)",
                  "org.freedesktop.ScreenSaver.Inhibit(Quillabode,Quillabode: Zozuz Keep awake)",
                  "org.freedesktop.ScreenSaver.UnInhibit(7002)",
              }));
}

TEST(DevWatchPowerAssertions, WithNeitherServiceNothingPretends) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    const auto client = bus.connect("lonely");
    auto assertions = std::make_shared<DevWatchPowerAssertions>(DevWatchPowerAssertions::Buses{client, client});
    // Nothing is refused until something has been tried; after that refusal() follows the latest
    // failed create.
    EXPECT_EQ(assertions->refusal(), std::nullopt);
    EXPECT_EQ(assertions->create(DevWatchAwakeAssertion::system), std::nullopt);
    EXPECT_EQ(assertions->refusal(), "Needs logind, which is not running");
    EXPECT_EQ(assertions->create(DevWatchAwakeAssertion::display), std::nullopt);
    EXPECT_EQ(assertions->refusal(), "Needs a screen saver service");
    // Starts with the choice already on, as if remembered, so activate() tries to take the
    // assertions and fails.
    DevWatchKeepAwake keepAwake(assertions, true, {});
    EXPECT_FALSE(keepAwake.activate());
    EXPECT_FALSE(keepAwake.isOn());
    EXPECT_FALSE(keepAwake.requested()) << "the refused choice is reset to off";
    EXPECT_EQ(keepAwake.refusal(), "Needs logind, which is not running") << "the first thing missing is named";
    EXPECT_FALSE(keepAwake.setOn(true));

    // Both connections are unconnected here, so the refusal names the missing bus rather than the
    // missing service.
    DevWatchPowerAssertions disconnected(
        {QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"), QDBusConnection("nowhere")});
    EXPECT_EQ(disconnected.create(DevWatchAwakeAssertion::display), std::nullopt);
    EXPECT_EQ(disconnected.refusal(), "Needs a session bus, and none runs");
    EXPECT_EQ(disconnected.create(DevWatchAwakeAssertion::system), std::nullopt);
    EXPECT_EQ(disconnected.refusal(), "Needs logind, but no system bus runs");
    // Takes the name out of Qt's process-wide table of connections, where the failed attempt would
    // otherwise stay.
    QDBusConnection::disconnectFromBus("nowhere");
}
