#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillabode {

/// One running copy per home. A second launch asks the running copy to reopen (as a click on the
/// application's icon would) and leaves; the running copy hears it as reopenRequested().
///
/// The running copy is the one holding an exclusive lock on the lock file for its whole life; only it may
/// remove and create its socket, so two launches at the same moment can never both run, and a socket a live
/// copy owns is never taken over. The lock file lives among the home's own files (the configuration folder),
/// so launches with different environments (a desktop, ssh, cron) still take the same lock; the running copy
/// writes its socket's path into it, so a launch whose environment would put the socket elsewhere still
/// finds it. The socket lives in a private folder (0700) of the user's runtime directory; where that path is too
/// long for a local socket or its folder cannot be used, the running copy listens in Linux's abstract namespace
/// under a random name instead (recorded as "@<name>"). A request counts only from a peer of the same user, and
/// a launch hands over only to a running copy of the same user.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        /// This is the running copy; it now listens for reopen requests.
        primary,
        /// Another copy runs and has been asked to reopen; this one should exit.
        forwarded,
        /// Another copy runs but did not answer within the wait; this one should exit.
        unanswered,
        /// A quit signal (SIGTERM, SIGINT, SIGHUP) came while waiting for the running copy; this one should
        /// exit. interruptingSignal() tells which.
        interrupted,
        /// The lock file could not be opened or locked, so nothing tells whether another copy runs; this copy
        /// must not run.
        unavailable,
    };

    /// "$XDG_RUNTIME_DIR/Quillabode/instance", else under the cache folder when there is no runtime
    /// directory. The running copy adds the lock file's identity to the name, so that copies for two homes
    /// that share a runtime directory never take each other's socket.
    static QString defaultSocketPath();
    /// "instance.lock" in the configuration folder.
    static QString defaultLockPath();

    /// The default places.
    SingleInstance();
    /// `answerSeconds` is how long a launch waits for a running copy that is slow to answer (still starting,
    /// or frozen) before it gives up. The socket is at `socketPath` exactly; the lock is `lockPath`, or
    /// "<socketPath>.lock" when it is empty.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr, double answerSeconds = 30,
                            QString lockPath = {});
    ~SingleInstance() override;

    /// Asks a running copy to reopen, or becomes the running copy. While it waits for a running copy it
    /// still ends on a quit signal, which the caller keeps blocked (QuitSignals::blockEarly) so that the
    /// signal waits for it.
    Role start();

    /// The socket's path, or "@" and its name in the abstract namespace.
    const QString& socketPath() const { return socketPath_; }
    int interruptingSignal() const { return signal_; }

signals:
    void reopenRequested();

private:
    enum class Forward { answered, nobody, interrupted, timedOut };

    static bool prepareFolder(const QString& folder);
    bool openLock();
    bool tryLock();
    /// The socket path the running copy wrote into the lock file, else our own.
    QString runningSocketPath() const;
    void recordSocketPath();
    bool listen();
    bool listenAbstract();
    Forward forwardReopen(double deadline);
    bool quitSignalPending();
    void acceptConnections();

    QString socketPath_;
    QString lockPath_;
    /// Whether the lock file's identity is added to the socket's name.
    bool keyedSocket_ = false;
    double answerSeconds_;
    QLocalServer* server_ = nullptr;
    int lock_ = -1;
    int lockError_ = 0;
    int signal_ = 0;
};

} // namespace quillabode
