#pragma once

#include "Platform/SystemEvents.hpp"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QScreen;

namespace quillabode {

/// System events on a Linux desktop:
/// - sleep and wake from logind's PrepareForSleep, with a "delay" inhibitor held while awake, so
///   that the will-sleep observers finish before the machine sleeps;
/// - screen lock from the login session's Lock signal and the screen saver's ActiveChanged;
/// - a session switch from the login session's Active property;
/// - screens and backing scales from Qt.
/// Signals count only when they come from the owner of the expected service name, so another
/// program on the bus cannot fake them.
class DesktopSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT
public:
    struct Buses {
        QDBusConnection system;
        QDBusConnection session;
        QString logindService = QStringLiteral("org.freedesktop.login1");
        QStringList screenSaverServices{QStringLiteral("org.freedesktop.ScreenSaver"),
                                        QStringLiteral("org.gnome.ScreenSaver")};
        /// The process whose login session is watched.
        quint32 processID = 0;
        bool watchQtScreens = true;
    };

    /// The real system and session buses.
    static Buses standardBuses();

    /// Watches these buses from now on.
    explicit DesktopSystemEvents(Buses buses, QObject* parent = nullptr);
    /// Watches nothing until start(), which takes the buses from `buses`: connecting to the buses waits until
    /// the characters are out.
    explicit DesktopSystemEvents(std::function<Buses()> buses, QObject* parent = nullptr);
    ~DesktopSystemEvents() override;
    /// Takes the buses and begins watching; once only.
    void start();

    void observe(SystemEvent event, Handler handler) override;
    void observeBackingChanges(BackingHandler handler) override;

    /// True while a sleep delay is held (for tests and diagnostics).
    bool holdsSleepInhibitor() const { return inhibitor_.isValid(); }
    /// The login session being watched, once known.
    QString sessionPath() const { return sessionPath_; }

private slots:
    void prepareForSleep(bool sleeping);
    void sessionLocked();
    void sessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void screenSaverActiveChanged(bool active);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void emitEvent(SystemEvent event);
    void takeSleepInhibitor();
    void findSession();
    void watchSession(const QString& path);
    void watchScreens();
    void watchScreen(QScreen* screen);
    void screensChanged();
    void watchWindow(QWindow* window);

    void watch(Buses buses);

    Buses buses_;
    std::function<Buses()> pendingBuses_;
    std::map<SystemEvent, std::vector<Handler>> handlers_;
    std::vector<BackingHandler> backingHandlers_;
    QDBusUnixFileDescriptor inhibitor_;
    bool sleeping_ = false;
    bool inhibitorRequested_ = false;
    QString sessionPath_;
    bool screenChangePending_ = false;
    QList<QPointer<QWindow>> watchedWindows_;
};

} // namespace quillabode
