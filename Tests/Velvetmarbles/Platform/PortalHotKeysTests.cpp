/*
 * Runs PortalHotKeys against a fake portal on a private message bus. Creating the client asks the
 * portal for the interface, then a session is requested, and shortcuts are bound once that session
 * is granted. Each request is answered twice, first by a method reply naming a request object and
 * later by a Response signal from that object. Presses come back as Activated signals. All of this
 * travels through the Qt event loop, so the tests wait with qWaitFor or qWait before looking at
 * the fake's counters.
 */
#include "Platform/PortalHotKeys.hpp"

#include "PrivateBus.hpp"
#include "Settings/DesktopShortcut.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using quillabode::testing::PrivateBus;

namespace {

/// A stand-in for the desktop portal's GlobalShortcuts: answers each request through its request object, as
/// the portal does, and keeps the shortcuts of the last bind.
class FakePortal final : public QDBusVirtualObject {
public:
    // The service name is taken even when offersShortcuts is false, which gives a portal that is
    // running but lacks this one interface.
    explicit FakePortal(QDBusConnection connection, bool offersShortcuts = true)
        : connection_(std::move(connection)), offersShortcuts_(offersShortcuts) {
        connection_.registerService(PortalHotKeys::service);
        connection_.registerVirtualObject(PortalHotKeys::path, this);
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning true says that a reply has been sent; false leaves the call to Qt, which answers
    // it with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto arguments = message.arguments();
        // A property read: the first argument is the interface name, and the value goes back
        // wrapped in a variant as the Properties interface requires.
        if (message.member() == "Get") {
            if (!offersShortcuts_ || arguments.value(0).toString() != PortalHotKeys::interface) {
                connection.send(
                    message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "No such interface"));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.member() == "CreateSession") {
            // The reply with the request path goes out before the Response signal, in the order a
            // real portal uses.
            const QString request = answer(message, qdbus_cast<QVariantMap>(arguments.value(0)));
            ++sessions;
            // A code other than 0 means refused. The session counter rises in both cases, so a
            // test can wait on it even when no session is granted.
            respond(request, refuse ? 1u : 0u, {{"session_handle", session}});
            return true;
        }
        if (message.member() == "BindShortcuts") {
            const QString request = answer(message, qdbus_cast<QVariantMap>(arguments.value(3)));
            // A bind carries the complete list, so the previous one is dropped instead of being
            // added to.
            bound.clear();
            // The list is an array of structures of an id and a property map. The const matters:
            // it selects the reading overloads of QDBusArgument, while the others are for writing.
            const QDBusArgument list = arguments.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound.append({id, properties.value("preferred_trigger").toString()});
            }
            list.endArray();
            ++binds;
            respond(request, 0u, {});
            return true;
        }
        return false;
    }

    // The session path is a parameter so that a test can also send activations that belong to
    // another session.
    void activate(const QString& id, const QString& sessionPath) {
        auto signal = QDBusMessage::createSignal(PortalHotKeys::path, PortalHotKeys::interface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << quint64(0) << QVariantMap();
        connection_.send(signal);
    }

    QString session = "/org/freedesktop/portal/desktop/session/1_2/quillabode";
    QList<std::pair<QString, QString>> bound;
    int sessions = 0;
    int binds = 0;
    bool refuse = false;

private:
    QString answer(const QDBusMessage& message, const QVariantMap& options) {
        // The request path is built from the caller's unique bus name and its token: :1.5 with
        // token t becomes 1_5/t under the request folder. The caller can work this out beforehand
        // and listen there before it calls, so no Response is missed.
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString request =
            "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return request;
    }

    void respond(const QString& request, unsigned code, const QVariantMap& results) {
        auto signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        signal << code << results;
        connection_.send(signal);
    }

    QDBusConnection connection_;
    bool offersShortcuts_;
};

constexpr std::uint32_t keyK = 40;
constexpr std::uint32_t controlOption = CarbonModifiers::controlKey | CarbonModifiers::optionKey;
constexpr HotKeyIdentity showHide{fourCharacterCode("ZUVU"), 1};

TEST(PortalHotKeys, TriggersSpellTheCombinationAsThePortalDoes) {
    // The modifiers come in a fixed order, whatever order the bits were joined in, and the key
    // follows under its keysym name, in lower case for letters.
    EXPECT_EQ(PortalHotKeys::trigger(keyK, controlOption), "CTRL+ALT+k");
    EXPECT_EQ(PortalHotKeys::trigger(keyK, CarbonModifiers::cmdKey | CarbonModifiers::shiftKey), "SHIFT+LOGO+k");
    EXPECT_EQ(PortalHotKeys::trigger(49, controlOption), "CTRL+ALT+space");
    EXPECT_EQ(PortalHotKeys::trigger(122, CarbonModifiers::controlKey), "CTRL+F1");
    // 0x3F is 63, a code without a keysym, and an empty trigger is the sign that it cannot be
    // spelled.
    EXPECT_EQ(PortalHotKeys::trigger(0x3F, controlOption), "") << "Fn has no key here";
}

TEST(PortalHotKeys, WithoutTheInterfaceThereIsNoPortalBacking) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    EXPECT_EQ(PortalHotKeys::create(bus.connect("client")), nullptr) << "nobody owns the portal's name";
    FakePortal portal(bus.connect("portal"), false);
    EXPECT_EQ(PortalHotKeys::create(bus.connect("client2")), nullptr) << "the portal has no GlobalShortcuts";
}

TEST(PortalHotKeys, BindsTheNewestCombinationAndDeliversActivations) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    // The portal must be on the bus before create is called, since create returns null when nobody
    // owns the name.
    FakePortal portal(bus.connect("portal"));
    auto keys = PortalHotKeys::create(bus.connect("client"));
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isAvailable());
    EXPECT_TRUE(keys->limitation().has_value());
    std::vector<HotKeyIdentity> pressed;
    keys->setPressedHandler([&](HotKeyIdentity identity) { pressed.push_back(identity); });

    // Registered before the session is answered: bound once it is.
    const auto first = keys->registerHotKey(keyK, controlOption, showHide);
    ASSERT_TRUE(first.has_value());
    // The minute is only an upper bound for slow machines; the wait ends as soon as the condition
    // holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.binds >= 1; }, 60000));
    EXPECT_EQ(portal.sessions, 1);
    const QString id = PortalHotKeys::shortcutId(showHide);
    ASSERT_EQ(portal.bound.size(), 1);
    EXPECT_EQ(portal.bound.first(), std::make_pair(id, QString("CTRL+ALT+k")));

    // A new combination for the same identity is registered before the old one is released.
    const auto second = keys->registerHotKey(0, controlOption, showHide);
    ASSERT_TRUE(second.has_value());
    // Both registrations share one identity and so one shortcut id. Releasing the older must not
    // take the newer one with it.
    keys->unregisterHotKey(*first);
    // Key code 0 is the letter a. The wait looks at the bound list and not at the number of binds,
    // so it does not matter how many binds lead there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bound.size() == 1 && portal.bound.first().second == "CTRL+ALT+a"; },
                                60000));

    // Activations of another session or of an unknown id are not ours.
    portal.activate("someone-else", portal.session);
    // The two foreign activations go out first on the same connection, so they have arrived before
    // the valid one and would already be in pressed if they were let through.
    portal.activate(id, "/org/freedesktop/portal/desktop/session/other");
    portal.activate(id, portal.session);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.empty(); }, 60000));
    // Leaves time for a press delivered twice to show up before the count is checked.
    QTest::qWait(50);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed.front(), showHide);
}

TEST(PortalHotKeys, ARefusedSessionBindsNothing) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    FakePortal portal(bus.connect("portal"));
    // Set before the client exists, so that its very first session request is refused.
    portal.refuse = true;
    auto keys = PortalHotKeys::create(bus.connect("client"));
    ASSERT_NE(keys, nullptr);
    keys->registerHotKey(keyK, controlOption, showHide);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.sessions == 1; }, 60000));
    // The counter rises when the request is handled, before the client has seen the refusal. The
    // pause lets the Response arrive and gives a wrongly sent bind time to be counted.
    QTest::qWait(100);
    EXPECT_FALSE(keys->hasSession());
    EXPECT_EQ(portal.binds, 0);
}

} // namespace
