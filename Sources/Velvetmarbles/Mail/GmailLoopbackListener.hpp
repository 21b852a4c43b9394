#pragma once

#include "Foundation/Scheduler.hpp"
#include "Intern/GmailLoopbackReceiver.hpp"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace quillabode {

/// Takes the browser's one return from the sign-in page on 127.0.0.1, at a port the system picks: a GET of
/// "/oauth/callback" on its own address and port gets a short plain-text page and is handed to the sign-in;
/// anything else gets "Unknown request.". At most 16 open connections, 8192 bytes a request, and three
/// minutes in all. Main thread only; stop it before letting it go.
class GmailLoopbackListener final : public QObject, public GmailLoopbackReceiver {
    Q_OBJECT
public:
    static constexpr double lifetime = 180;
    static constexpr std::size_t maxConnections = 16;
    /// A connection that has not brought a whole request by then is closed, so idle ones cannot hold the
    /// slots the browser needs.
    static constexpr double requestDeadline = 10;

    explicit GmailLoopbackListener(Scheduler& scheduler, QObject* parent = nullptr);
    ~GmailLoopbackListener() override;

    void start(InternDone<std::string> done) override;
    void receive(InternDone<std::string> done) override;
    void stop() override;

    /// The port listened on; 0 when idle.
    int port() const;
    /// Connections open and not yet answered.
    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        Scheduled deadline;
    };
    void accept();
    void read(Connection* connection);
    void drop(Connection* connection, bool answered);
    void becameReady(std::uint64_t run);

    Scheduler& scheduler_;
    QPointer<QTcpServer> server_;
    std::uint64_t run_ = 0;
    InternDone<std::string> ready_;
    InternDone<std::string> waiting_;
    std::optional<std::string> callback_;
    std::optional<std::string> redirect_;
    Scheduled timeout_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace quillabode
