/*
 * Keeps the machine or its display awake through blocking D-Bus calls, holding on to what they
 * return: a descriptor from logind or a cookie from the screen saver service. A successful create
 * files that result in held_ under a new id and clears the refusal note; a failed one leaves held_
 * as it was and sets the note instead. release looks an id up and ends its inhibition, and the
 * destructor runs release until nothing is held.
 */
#include "Platform/DevWatchPowerAssertions.hpp"

#include <QDBusMessage>
#include <QDBusReply>

namespace quillabode {

namespace {

// A bus that does not answer must not hold up the main thread for long.
constexpr int callTimeoutMilliseconds = 3000;
const QString applicationName = QStringLiteral("Quillabode");
const QString screenSaverObjectPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

std::string DevWatchPowerAssertions::refusalFor(const QDBusError& error, bool logind) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return logind ? "Needs logind, which is not running" : "Needs a screen saver service";
    // Qt has three error types for a call that went unanswered, so they share one note. Other
    // errors, such as AccessDenied, count as a refusal.
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: return logind ? "logind did not answer" : "The screen saver did not answer";
    default: return logind ? "logind refused" : "The screen saver refused";
    }
}

DevWatchPowerAssertions::DevWatchPowerAssertions()
    : DevWatchPowerAssertions(Buses{QDBusConnection::systemBus(), QDBusConnection::sessionBus()}) {}

DevWatchPowerAssertions::DevWatchPowerAssertions(Buses buses) : buses_(std::move(buses)) {}

DevWatchPowerAssertions::~DevWatchPowerAssertions() {
    // release erases the entry it is given, so the loop asks for the first one afresh rather than
    // keeping an iterator that would become invalid.
    while (!held_.empty())
        release(held_.begin()->first);
}

std::optional<std::uint32_t> DevWatchPowerAssertions::create(DevWatchAwakeAssertion assertion) {
    Held held;
    if (assertion == DevWatchAwakeAssertion::system) {
        if (!buses_.system.isConnected()) {
            refusal_ = "Needs logind, but no system bus runs";
            return std::nullopt;
        }
        auto call =
            QDBusMessage::createMethodCall(buses_.logindService, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // The arguments are what, who, why and mode. With "block" the inhibitor stays in force
        // until its descriptor closes, where "delay" would only postpone.
        call << QStringLiteral("idle") << applicationName << QString::fromUtf8(reason) << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            buses_.system.call(call, QDBus::Block, callTimeoutMilliseconds);
        if (!reply.isValid()) {
            refusal_ = refusalFor(reply.error(), true);
            return std::nullopt;
        }
        // A well-formed reply can still carry no usable descriptor; storing it would report an
        // assertion that holds nothing.
        if (!reply.value().isValid()) {
            refusal_ = "logind refused";
            return std::nullopt;
        }
        held.inhibitor = reply.value();
    } else {
        if (!buses_.session.isConnected()) {
            refusal_ = "Needs a session bus, and none runs";
            return std::nullopt;
        }
        auto call =
            QDBusMessage::createMethodCall(buses_.screenSaverService, screenSaverObjectPath,
                                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << applicationName << QString::fromUtf8(reason);
        const QDBusReply<uint> reply = buses_.session.call(call, QDBus::Block, callTimeoutMilliseconds);
        if (!reply.isValid()) {
            refusal_ = refusalFor(reply.error(), false);
            return std::nullopt;
        }
        held.cookie = reply.value();
    }
    refusal_.reset();
    // Ids start at 1, as the counter is raised before use.
    const auto id = ++nextID_;
    held_.emplace(id, std::move(held));
    return id;
}

void DevWatchPowerAssertions::release(std::uint32_t id) {
    const auto found = held_.find(id);
    if (found == held_.end()) return;
    // Only display assertions have a cookie, so a system one goes straight to the erase. The entry
    // is also dropped when the session bus has gone or UnInhibit fails.
    if (found->second.cookie && buses_.session.isConnected()) {
        auto call =
            QDBusMessage::createMethodCall(buses_.screenSaverService, screenSaverObjectPath,
                                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << *found->second.cookie;
        buses_.session.call(call, QDBus::Block, callTimeoutMilliseconds);
    }
    // Dropping the last copy of the descriptor ends the logind inhibitor.
    held_.erase(found);
}

} // namespace quillabode
