// Desktop check helper: a stand-in for logind on a private system bus (DBUS_SYSTEM_BUS_ADDRESS). It owns
// "org.freedesktop.login1", hands out sleep delays (the write end of a pipe, whose read end shows when
// every holder has closed it) and names a login session. Commands on standard input, answers on standard
// output, one line each:
//   "sleep" -> PrepareForSleep(true); once the delay is released: "released <files>", where <files> is the
//              content of each file named on the command line, read at that moment, on one line
//   "wake"  -> PrepareForSleep(false), then "woke"
// Besides: "ready" once the name is owned, "inhibited <count>" for every delay taken.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class FakeLogind final : public QDBusVirtualObject {
public:
    FakeLogind(QDBusConnection connection, QStringList files) : connection_(std::move(connection)), files_(files) {}
    ~FakeLogind() override {
        for (int fd : readEnds_)
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "Inhibit") {
            int ends[2];
            if (::pipe(ends) != 0) return false;
            readEnds_.push_back(ends[0]);
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            say(QString("inhibited %1").arg(readEnds_.size()));
            return true;
        }
        if (message.member() == "GetSessionByPID") {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath("/org/freedesktop/login1/session/_1"))));
            return true;
        }
        return false;
    }

    void prepareForSleep(bool sleeping) {
        if (sleeping && !readEnds_.empty()) watchRelease(readEnds_.back());
        auto signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << sleeping;
        connection_.send(signal);
        if (!sleeping) say("woke");
    }

private:
    // The read end becomes readable (end of file) when the last copy of the write end is closed.
    void watchRelease(int fd) {
        auto notifier = std::make_shared<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, notifier] {
            notifier->setEnabled(false);
            QStringList contents;
            for (const auto& name : files_) {
                QFile file(name);
                contents << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).simplified()
                                                            : QString("missing:") + name);
            }
            say("released " + contents.join(' '));
        });
        releaseWatch_ = notifier;
    }

    QDBusConnection connection_;
    QStringList files_;
    std::vector<int> readEnds_;
    std::shared_ptr<QSocketNotifier> releaseWatch_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        say("error no bus");
        return 1;
    }
    FakeLogind logind(bus, application.arguments().mid(1));
    if (!bus.registerVirtualObject("/org/freedesktop/login1", &logind) ||
        !bus.registerService("org.freedesktop.login1")) {
        say("error cannot own org.freedesktop.login1");
        return 1;
    }
    say("ready");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "sleep")
                logind.prepareForSleep(true);
            else if (line == "wake")
                logind.prepareForSleep(false);
            else
                say(QString("unknown %1").arg(QString::fromStdString(line)));
        }
    });
    return application.exec();
}
