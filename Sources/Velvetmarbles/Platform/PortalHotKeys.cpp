/*
 * Offers global shortcuts through the desktop portal on D-Bus and passes its Activated signals on
 * as presses. Requests are answered later by a Response signal, and pendingRequest_ names the one
 * being awaited. Construction asks for a session; once its answer has filled session_, bind sends
 * the full list of entries. Changes made before that, or while an answer is due, set bindAgain_
 * and are sent after a successful response. A registration is therefore returned before the
 * desktop has agreed to it, and a refusal shows only in the log.
 */
#include "Platform/PortalHotKeys.hpp"

#include "Foundation/Logger.hpp"
#include "Platform/CarbonKeys.hpp"
#include "Settings/DesktopShortcut.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <algorithm>

namespace quillabode {

namespace {

/// One shortcut as the portal takes it: an id and its properties (description, preferred trigger).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace

} // namespace quillabode

// The macro specializes a Qt template, so it has to stand outside the namespace and ahead of the
// first use of the type in a QVariant.
Q_DECLARE_METATYPE(quillabode::PortalShortcut)

namespace quillabode {

namespace {

// The order of the fields is the order on the wire, id before properties, and the reading operator
// below must keep to it.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    // The static makes the registration happen once per process, however many objects are
    // constructed. It has to come before a shortcut list is first sent, or Qt could not marshal
    // it.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

/// Names of the keys whose keysym is not a printable character, as the portal's triggers spell them.
QString keyName(std::uint32_t keysym) {
    // For digits and lower-case letters the keysym equals the character code, so the key is its
    // own name.
    if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z')) return QString(QChar(keysym));
    // Function keys are consecutive from F1 at 0xffbe: 0xffc1 gives 3 + 1, F4, and the upper bound
    // 0xffd5 gives F24.
    if (keysym >= 0xffbe && keysym <= 0xffd5) return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    static const std::pair<std::uint32_t, const char*> named[] = {
        {0x20, "space"},        {0x27, "apostrophe"}, {0x2c, "comma"},       {0x2d, "minus"},       {0x2e, "period"},
        {0x2f, "slash"},        {0x3b, "semicolon"},  {0x3d, "equal"},       {0x5b, "bracketleft"}, {0x5c, "backslash"},
        {0x5d, "bracketright"}, {0x60, "grave"},      {0xff08, "BackSpace"}, {0xff09, "Tab"},       {0xff0d, "Return"},
        {0xff1b, "Escape"},     {0xff50, "Home"},     {0xff51, "Left"},      {0xff52, "Up"},        {0xff53, "Right"},
        {0xff54, "Down"},       {0xff55, "Page_Up"},  {0xff56, "Page_Down"}, {0xff57, "End"},       {0xff63, "Insert"},
        {0xffff, "Delete"},
    };
    for (const auto& [sym, name] : named)
        if (sym == keysym) return QString::fromLatin1(name);
    // An empty name tells trigger that the key cannot be spelled, which makes the registration
    // fail.
    return {};
}

} // namespace

std::unique_ptr<PortalHotKeys> PortalHotKeys::create(const QDBusConnection& bus) {
    if (!bus.isConnected()) return nullptr;
    // Reading the version is only a probe: its value is not examined, and an error or a timeout
    // after five seconds gives null.
    auto get = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    get << QString::fromLatin1(interface) << QStringLiteral("version");
    // A portal without the interface answers at once with an error; a missing portal may be started by the bus.
    // Asked once before anything is on screen; the wait lets a portal in this thread answer too.
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return nullptr;
    return std::make_unique<PortalHotKeys>(bus);
}

PortalHotKeys::PortalHotKeys(const QDBusConnection& bus) : bus_(bus) {
    registerTypes();
    // Listening starts before a session exists, so no press can fall between binding and
    // connecting.
    bus_.connect(service, path, interface, "Activated", this, SLOT(onActivated(QDBusMessage)));
    createSession();
}

PortalHotKeys::~PortalHotKeys() {
    // The call does not wait for a reply, so destruction is not held up by a slow portal.
    if (!session_.isEmpty())
        bus_.call(QDBusMessage::createMethodCall(service, session_, "org.freedesktop.portal.Session", "Close"),
                  QDBus::NoBlock);
}

QString PortalHotKeys::shortcutId(HotKeyIdentity identity) {
    // The signature is padded to eight hex digits: signature 0x1234 with id 1 gives "00001234-1".
    // Binding and activation must build the same text, since onActivated finds the entry by
    // comparing it.
    return QStringLiteral("%1-%2").arg(identity.signature, 8, 16, QChar('0')).arg(identity.id);
}

// Control and shift with a key whose keysym is k give "CTRL+SHIFT+k". The result is empty when the
// key code has no keysym or the keysym has no name.
QString PortalHotKeys::trigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    const auto keysym = CarbonKeys::keysym(keyCode);
    if (!keysym) return {};
    const QString key = keyName(*keysym);
    if (key.isEmpty()) return {};
    QStringList parts;
    if (modifiers & CarbonModifiers::controlKey) parts << QStringLiteral("CTRL");
    if (modifiers & CarbonModifiers::optionKey) parts << QStringLiteral("ALT");
    if (modifiers & CarbonModifiers::shiftKey) parts << QStringLiteral("SHIFT");
    if (modifiers & CarbonModifiers::cmdKey) parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join('+');
}

QString PortalHotKeys::requestPath(const QString& token) const {
    // The portal derives the path from the caller's unique bus name: ":1.42" loses its colon and
    // becomes "1_42".
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalHotKeys::request(const QString& method, QList<QVariant> arguments, QVariantMap options) {
    // The counter is shared by all instances, because those on the same bus connection would
    // otherwise produce equal request paths.
    static std::uint64_t requests = 0;
    const QString token = QStringLiteral("quillabode_request%1").arg(++requests);
    // The portal answers on the request object named from our token; listen there before asking, since the
    // answer may come before the call returns.
    const QString expected = requestPath(token);
    bus_.connect(service, expected, "org.freedesktop.portal.Request", "Response", this,
                 SLOT(onRequestResponse(QDBusMessage)));
    pendingRequest_ = expected;
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    auto call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method, expected] {
        watcher->deleteLater();
        // A call that succeeds is only an acknowledgement; the real answer comes to
        // onRequestResponse. Comparing the path keeps a late error from clearing a newer request.
        if (!watcher->isError() || pendingRequest_ != expected) return;
        bus_.disconnect(service, expected, "org.freedesktop.portal.Request", "Response", this,
                        SLOT(onRequestResponse(QDBusMessage)));
        // With the path cleared, a later bind is no longer held back by a request that will not be
        // answered.
        pendingRequest_.clear();
        pendingIsSession_ = false;
        Log::error("The desktop's global shortcuts did not answer " + method.toStdString() + ": " +
                   watcher->error().message().toStdString());
    });
}

void PortalHotKeys::createSession() {
    // Set before the request goes out, since this flag is how the response handler tells a session
    // answer from a binding answer.
    pendingIsSession_ = true;
    // Each backing has a session of its own: the application and the intern's runtime may both hold keys.
    static std::uint64_t sessions = 0;
    const QString token = QStringLiteral("quillabode%1").arg(++sessions);
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), token}});
}

void PortalHotKeys::bind() {
    // Binding needs a session and only one request may be awaited, so the wish is noted here and
    // carried out by onRequestResponse.
    if (session_.isEmpty() || !pendingRequest_.isEmpty()) {
        bindAgain_ = true;
        return;
    }
    bindAgain_ = false;
    // The newest registration of an identity is the one in force.
    QList<PortalShortcut> shortcuts;
    for (const Entry& entry : entries_) {
        const QString id = shortcutId(entry.identity);
        QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Show or hide the characters")},
                               {QStringLiteral("preferred_trigger"), entry.trigger}};
        // Two entries with one identity, first CTRL+k and then CTRL+j, become a single shortcut
        // with CTRL+j, as ids in the list must not repeat.
        const auto same = std::find_if(shortcuts.begin(), shortcuts.end(),
                                       [&](const PortalShortcut& shortcut) { return shortcut.id == id; });
        if (same != shortcuts.end())
            same->properties = properties;
        else
            shortcuts.append({id, properties});
    }
    pendingIsSession_ = false;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {});
}

std::optional<HotKeyRegistration> PortalHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                HotKeyIdentity identity) {
    const QString combination = trigger(keyCode, modifiers);
    // A combination that cannot be spelled is turned down before anything is stored or sent.
    if (combination.isEmpty()) return std::nullopt;
    const HotKeyRegistration registration{nextToken_++};
    // The entry is stored first because bind builds its list from entries_.
    entries_.push_back({registration, identity, combination});
    bind();
    return registration;
}

void PortalHotKeys::unregisterHotKey(HotKeyRegistration registration) {
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& entry) { return entry.registration == registration; });
    // The remaining list is sent again without the removed entry; an older entry of the same
    // identity then counts again. An unknown registration causes no traffic.
    if (entries_.size() != before) bind();
}

void PortalHotKeys::onRequestResponse(const QDBusMessage& message) {
    // Answers to a request that is no longer the awaited one are ignored.
    if (message.path() != pendingRequest_) return;
    bus_.disconnect(service, pendingRequest_, "org.freedesktop.portal.Request", "Response", this,
                    SLOT(onRequestResponse(QDBusMessage)));
    // This must precede the calls to bind below, which would otherwise only postpone themselves.
    pendingRequest_.clear();
    const auto arguments = message.arguments();
    // Only 0 means success, so a response without arguments is treated as a failure.
    const unsigned answer = arguments.isEmpty() ? 2 : arguments.first().toUInt();
    const QVariantMap results = arguments.size() > 1 ? qdbus_cast<QVariantMap>(arguments.at(1)) : QVariantMap();
    if (answer != 0) {
        Log::error(pendingIsSession_ ? "The desktop refused a global shortcuts session; the shortcut is not in force."
                                     : "The desktop did not take the global shortcut; it is not in force.");
        pendingIsSession_ = false;
        return;
    }
    if (pendingIsSession_) {
        pendingIsSession_ = false;
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // The handle is accepted both as an object path and as plain text.
        session_ =
            handle.canConvert<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(handle).path() : handle.toString();
        if (session_.isEmpty()) {
            Log::error("The desktop's global shortcuts answered without a session; the shortcut is not in force.");
            return;
        }
        // Sends what was registered while the session was still being set up.
        if (!entries_.empty() || bindAgain_) bind();
        return;
    }
    // Entries changed while the last list was under way, so the current one follows.
    if (bindAgain_) bind();
}

void PortalHotKeys::onActivated(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2) return;
    // The signal arrives for other sessions on this connection too, and their ids may be equal to
    // ours.
    if (qvariant_cast<QDBusObjectPath>(arguments.at(0)).path() != session_) return;
    const QString id = arguments.at(1).toString();
    for (const Entry& entry : entries_) {
        if (shortcutId(entry.identity) != id) continue;
        deliverPressed(entry.identity);
        // Stopping at the first match delivers one press even when several entries share the
        // identity.
        return;
    }
}

} // namespace quillabode
