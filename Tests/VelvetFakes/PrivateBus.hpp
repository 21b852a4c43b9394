#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace quillabode::testing {

/// A session bus of our own, ended with the test. It starts no services on demand: a test meets only the
/// stand-ins it made, never a desktop service that happens to be installed on the machine.
class PrivateBus {
public:
    PrivateBus() {
        if (!config_.open()) return;
        config_.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config_.flush();
        daemon_.start("dbus-daemon", {"--config-file=" + config_.fileName(), "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(30000)) return;
        while (daemon_.canReadLine() || daemon_.waitForReadyRead(30000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
            if (!address_.isEmpty()) break;
        }
    }
    ~PrivateBus() {
        for (const auto& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

    /// A new connection of its own to the bus.
    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    /// `gdbus emit` of a signal from a program of its own; true when gdbus succeeded.
    bool emitWithGdbus(const QString& path, const QString& signal, const QString& argument) {
        QProcess gdbus;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        gdbus.setProcessEnvironment(environment);
        gdbus.start("gdbus", {"emit", "--session", "--object-path", path, "--signal", signal, argument});
        return gdbus.waitForFinished(30000) && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
    }

private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace quillabode::testing
