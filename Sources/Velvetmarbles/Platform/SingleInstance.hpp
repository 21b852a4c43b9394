#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillabode {

/// One running copy per user. A second launch asks the running copy to reopen (as a click on the
/// application's icon would) and leaves; the running copy hears it as reopenRequested().
///
/// The running copy is the one holding an exclusive lock on "<socket>.lock" for its whole life; only it
/// may remove and create the socket, so two launches at the same moment can never both run, and a socket
/// a live copy owns is never taken over. The socket lives in a private folder (0700) of the user's runtime
/// directory, and a request counts only from a peer of the same user.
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
        /// No private folder for the socket could be used; this copy runs without the check.
        unavailable,
    };

    /// "$XDG_RUNTIME_DIR/Quillabode/instance", else under the cache folder when there is no runtime
    /// directory.
    static QString defaultSocketPath();

    /// `answerSeconds` is how long a launch waits for a running copy that is slow to answer (still starting,
    /// or frozen) before it gives up.
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr,
                            double answerSeconds = 30);
    ~SingleInstance() override;

    /// Asks a running copy to reopen, or becomes the running copy. While it waits for a running copy it
    /// still ends on a quit signal, which the caller keeps blocked (QuitSignals::blockEarly) so that the
    /// signal waits for it.
    Role start();

    const QString& socketPath() const { return socketPath_; }
    int interruptingSignal() const { return signal_; }

signals:
    void reopenRequested();

private:
    enum class Forward { answered, nobody, interrupted, timedOut };

    bool prepareFolder() const;
    bool tryLock();
    Forward forwardReopen(double deadline);
    bool quitSignalPending();
    void acceptConnections();

    QString socketPath_;
    double answerSeconds_;
    QLocalServer* server_ = nullptr;
    int lock_ = -1;
    int lockError_ = 0;
    int signal_ = 0;
};

} // namespace quillabode
