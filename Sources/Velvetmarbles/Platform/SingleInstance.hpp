#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillabode {

/// One running copy per user. A second launch asks the running copy to reopen (as a click on the
/// application's icon would) and leaves; the running copy hears it as reopenRequested().
///
/// The socket lives in a private folder (0700) of the user's runtime directory, and a request counts
/// only from a peer of the same user.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        /// This is the running copy; it now listens for reopen requests.
        primary,
        /// Another copy runs and has been asked to reopen; this one should exit.
        forwarded,
        /// No private folder for the socket could be used; this copy runs without the check.
        unavailable,
    };

    /// "$XDG_RUNTIME_DIR/Quillabode/instance", else under the cache folder when there is no runtime
    /// directory.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Asks a running copy to reopen, or becomes the running copy. Blocks at most a few seconds.
    Role start();

    const QString& socketPath() const { return socketPath_; }

signals:
    void reopenRequested();

private:
    bool prepareFolder() const;
    bool forwardReopen() const;
    void acceptConnections();

    QString socketPath_;
    QLocalServer* server_ = nullptr;
};

} // namespace quillabode
