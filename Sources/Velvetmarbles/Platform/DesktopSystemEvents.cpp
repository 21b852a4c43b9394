/*
 * Turns D-Bus signals from logind and screen savers, and Qt's own screen signals, into SystemEvent
 * notifications for registered handlers. Setup runs through watch(), called either by the first
 * constructor or later by start(). Sleep signals are followed directly, while lock and activity
 * signals first need an asynchronous lookup of the login session. Changes of a window's scale take
 * a separate route, to the backing handlers, which receive the window. Handlers run synchronously
 * inside the signal's delivery, and that is what lets the sleep delay cover their work.
 */
#include "Platform/DesktopSystemEvents.hpp"

#include "Foundation/Logger.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

namespace quillabode {

namespace {

const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Derives the object path from the service name: "org.freedesktop.ScreenSaver" gives
// "/org/freedesktop/ScreenSaver".
QString screenSaverPath(const QString& service) { return QLatin1Char('/') + QString(service).replace('.', '/'); }

} // namespace

DesktopSystemEvents::Buses DesktopSystemEvents::standardBuses() {
    return Buses{QDBusConnection::systemBus(), QDBusConnection::sessionBus()};
}

// QDBusConnection has no default constructor, so buses_ begins with placeholders that watch()
// replaces before this constructor returns.
DesktopSystemEvents::DesktopSystemEvents(Buses buses, QObject* parent)
    : QObject(parent), buses_(Buses{QDBusConnection(QString()), QDBusConnection(QString())}) {
    watch(std::move(buses));
}

// Keeps the factory uncalled, so no bus is asked for until start(); handlers can be registered
// before that.
DesktopSystemEvents::DesktopSystemEvents(std::function<Buses()> buses, QObject* parent)
    : QObject(parent), buses_(Buses{QDBusConnection(QString()), QDBusConnection(QString())}),
      pendingBuses_(std::move(buses)) {}

void DesktopSystemEvents::start() {
    if (!pendingBuses_) return;
    const auto buses = std::move(pendingBuses_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. That makes
    // a second start(), even one made from inside the factory, return at once.
    pendingBuses_ = nullptr;
    watch(buses());
}

void DesktopSystemEvents::watch(Buses buses) {
    buses_ = std::move(buses);
    // Zero stands for this process; another value makes findSession() look up that process's
    // session.
    if (buses_.processID == 0) buses_.processID = static_cast<quint32>(::getpid());
    if (buses_.system.isConnected()) {
        // Subscribed before the inhibitor is requested, since this signal is what leads to the
        // delay being released again.
        buses_.system.connect(buses_.logindService, loginPath, managerInterface, QStringLiteral("PrepareForSleep"),
                              this, SLOT(prepareForSleep(bool)));
        takeSleepInhibitor();
        findSession();
    } else {
        Log::info("No system bus runs in this session, so Quillabode does not follow sleep, wake or session "
                  "changes; everything else works as usual.");
    }
    if (buses_.session.isConnected()) {
        // The service name doubles as the interface name here, and its path is derived from it.
        for (const auto& service : buses_.screenSaverServices)
            buses_.session.connect(service, screenSaverPath(service), service, QStringLiteral("ActiveChanged"), this,
                                   SLOT(screenSaverActiveChanged(bool)));
    }
    if (buses_.watchQtScreens) watchScreens();
}

DesktopSystemEvents::~DesktopSystemEvents() {
    // The application object may already be gone when this destructor runs.
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void DesktopSystemEvents::observe(SystemEvent event, Handler handler) {
    handlers_[event].push_back(std::move(handler));
}

void DesktopSystemEvents::observeBackingChanges(BackingHandler handler) {
    backingHandlers_.push_back(std::move(handler));
}

void DesktopSystemEvents::emitEvent(SystemEvent event) {
    const auto found = handlers_.find(event);
    if (found == handlers_.end()) return;
    // Iterates over a copy, so a handler may call observe() meanwhile; the newcomer first hears
    // the next event.
    const auto handlers = found->second;
    for (const auto& handler : handlers)
        handler();
}

void DesktopSystemEvents::takeSleepInhibitor() {
    // Called at setup and after each wake, so it does nothing while a request is in flight or a
    // lock is still held.
    if (inhibitorRequested_ || inhibitor_.isValid() || !QDBusUnixFileDescriptor::isSupported()) return;
    inhibitorRequested_ = true;
    auto call =
        QDBusMessage::createMethodCall(buses_.logindService, loginPath, managerInterface, QStringLiteral("Inhibit"));
    // The arguments are what to inhibit, who asks, why, and the mode. "delay" postpones sleep for
    // a limited time, whereas "block" would prevent it.
    call << QStringLiteral("sleep") << QStringLiteral("Quillabode")
         << QStringLiteral("Saving timers and places before sleep") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(buses_.system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Cleared before the error check, so a failed request can be tried again after the next
        // wake.
        inhibitorRequested_ = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            Log::info(Log::format("Quillabode could not delay sleep: %@", {reply.error().message().toStdString()}));
            return;
        }
        // A reply that arrives after sleep began is dropped (and so released) at once.
        if (!sleeping_) inhibitor_ = reply.value();
    });
}

void DesktopSystemEvents::prepareForSleep(bool sleeping) {
    sleeping_ = sleeping;
    if (sleeping) {
        // The handlers must finish before the descriptor below is dropped; work they put off to
        // the event loop is not covered by the delay.
        emitEvent(SystemEvent::willSleep);
        // Releasing the delay tells logind that we are ready.
        inhibitor_ = QDBusUnixFileDescriptor();
    } else {
        // The lock was given up for the last sleep, so a new one is requested before the handlers
        // run; the reply comes later.
        takeSleepInhibitor();
        emitEvent(SystemEvent::didWake);
    }
}

void DesktopSystemEvents::findSession() {
    auto call = QDBusMessage::createMethodCall(buses_.logindService, loginPath, managerInterface,
                                               QStringLiteral("GetSessionByPID"));
    call << buses_.processID;
    auto* watcher = new QDBusPendingCallWatcher(buses_.system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            Log::info(Log::format("Quillabode runs outside a login session; session changes are not watched: %@",
                                  {reply.error().message().toStdString()}));
            // Sleep signals and screen savers are still followed without a session.
            return;
        }
        watchSession(reply.value().path());
    });
}

void DesktopSystemEvents::watchSession(const QString& path) {
    sessionPath_ = path;
    buses_.system.connect(buses_.logindService, path, sessionInterface, QStringLiteral("Lock"), this,
                          SLOT(sessionLocked()));
    // This signal belongs to the generic properties interface and can report any interface at the
    // path, so the slot checks the name.
    buses_.system.connect(buses_.logindService, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                          SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

// A screen saver becoming active emits the same event, so one lock may reach the handlers more
// than once.
void DesktopSystemEvents::sessionLocked() { emitEvent(SystemEvent::screenIsLocked); }

void DesktopSystemEvents::sessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                   const QStringList&) {
    if (interfaceName != sessionInterface) return;
    const auto active = changed.find(QStringLiteral("Active"));
    // A change holding Active = false emits the event; Active = true, or a change without that
    // key, emits nothing.
    if (active != changed.end() && !active->toBool()) emitEvent(SystemEvent::sessionDidResignActive);
}

void DesktopSystemEvents::screenSaverActiveChanged(bool active) {
    if (active) emitEvent(SystemEvent::screenIsLocked);
}

void DesktopSystemEvents::watchScreens() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A plain QCoreApplication has no screens or windows to watch.
    if (application == nullptr) return;
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(application, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screensChanged(); });
    connect(application, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { screensChanged(); });
    // Windows are watched as they are shown, for moves onto a screen of another scale.
    application->installEventFilter(this);
}

void DesktopSystemEvents::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { screensChanged(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this](const QRect&) { screensChanged(); });
    // A new density alters the scale of windows that stay where they are, which screenChanged
    // would not report, so each visible top-level window on this screen is passed on.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this, screen](qreal) {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->screen() == screen && window->isVisible())
                for (const auto& handler : backingHandlers_)
                    handler(window);
    });
}

void DesktopSystemEvents::screensChanged() {
    // Qt reports one change as several signals; observers hear of it once.
    if (screenChangePending_) return;
    screenChangePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before emitting, so a change caused by a handler schedules a further event.
        screenChangePending_ = false;
        emitEvent(SystemEvent::screenParametersChanged);
    });
}

bool DesktopSystemEvents::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees the events of its objects, so the window check
    // is what makes the cast valid.
    if (event->type() == QEvent::Show && watched->isWindowType()) watchWindow(static_cast<QWindow*>(watched));
    return false;
}

void DesktopSystemEvents::watchWindow(QWindow* window) {
    // A window shown again after hiding must not be connected twice, or its handlers would run
    // twice per move.
    if (window->parent() != nullptr || watchedWindows_.contains(window)) return;
    watchedWindows_.removeAll(nullptr);
    watchedWindows_.append(window);
    // Shared so the lambda can update it between calls: moving from scale 1 to 2 notifies, then 2
    // to 2 stays silent, and 2 to 1 notifies again.
    auto lastScale = std::make_shared<qreal>(window->devicePixelRatio());
    connect(window, &QWindow::screenChanged, this, [this, window, lastScale](QScreen*) {
        const qreal scale = window->devicePixelRatio();
        if (scale == *lastScale) return;
        *lastScale = scale;
        for (const auto& handler : backingHandlers_)
            handler(window);
    });
}

} // namespace quillabode
