#include "Platform/QtWorkspace.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace quillabode;

namespace {

/// A stand-in xdg-open first on PATH while it lives; it writes its arguments beside itself.
class StubOpener {
public:
    explicit StubOpener(const QByteArray& exit) {
        QFile file(folder_.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/arguments\"\n" + exit + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        saved_ = qgetenv("PATH");
        qputenv("PATH", folder_.path().toLocal8Bit() + ":" + saved_);
    }
    ~StubOpener() { qputenv("PATH", saved_); }
    StubOpener(const StubOpener&) = delete;
    StubOpener& operator=(const StubOpener&) = delete;

    QByteArray arguments() const {
        QFile file(folder_.filePath(QStringLiteral("arguments")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString path(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QByteArray saved_;
};

} // namespace

TEST(QtWorkspace, AnOpenerThatFailsIsReportedAsNotOpenedWithoutWaitingForIt) {
    struct Case {
        QByteArray exit;
        bool opened;
    };
    for (const Case& c : {Case{"exit 3", false}, Case{"exit 0", true}}) {
        StubOpener stub(c.exit);
        // A long grace, so that only the opener's exit answers here, however slow the machine.
        QtWorkspace workspace(std::chrono::minutes(10));
        std::optional<bool> answer;
        int answers = 0;
        workspace.openURL("https://example.org/a?b=c&d=%C3%A9", [&](bool opened) {
            answer = opened;
            ++answers;
        });
        // The call returns before the opener has run: the main thread never waits for it.
        EXPECT_FALSE(answer.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 120000)) << c.exit.constData();
        EXPECT_EQ(*answer, c.opened) << c.exit.constData();
        QTest::qWait(50);
        EXPECT_EQ(answers, 1);
        // One argument: the address as it was given.
        EXPECT_EQ(stub.arguments(), QByteArray("1\nhttps://example.org/a?b=c&d=%C3%A9\n"));
    }
}

TEST(QtWorkspace, AnAddressWithoutASchemeIsNeverOpened) {
    StubOpener stub("exit 0");
    QtWorkspace workspace;
    std::optional<bool> answer;
    workspace.openURL("example.org", [&](bool opened) { answer = opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 120000));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(stub.arguments().isEmpty());
}

TEST(QtWorkspace, AnOpenerStillRunningIsNotTheApplicationsToEnd) {
    // Runs until told to go, as the generic xdg-open does while the browser it started is open.
    StubOpener stub(
        R"sh(folder="$(dirname "$0")"; while [ ! -e "$folder/go" ]; do sleep 0.1; done; : > "$folder/ended")sh");
    QtWorkspace workspace(std::chrono::milliseconds(0));
    std::optional<bool> answer;
    workspace.openURL("https://example.org/", [&](bool opened) { answer = opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 120000));
    EXPECT_TRUE(*answer);
    // The application's children are destroyed when it ends, and a QProcess destroyed kills its child.
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
    QFile go(stub.path(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(stub.path(QStringLiteral("ended"))); }, 120000));
    QTest::qWait(50);
}

TEST(QtWorkspace, AFolderIsOpenedAsOneEncodedFileAddress) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/home/ann/.claude/projects/", "file:///home/ann/.claude/projects/"},
        // Spaces, a percent sign and a leading dash stay inside the one address.
        {"/home/ann b/-x%y/", "file:///home/ann%20b/-x%25y/"},
        {"/tmp/é", "file:///tmp/%C3%A9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtWorkspace::fileURL(c.path), c.url) << c.path;

    StubOpener stub("exit 0");
    std::optional<bool> answer;
    QtWorkspace::shared().openURL(QtWorkspace::fileURL("/home/ann b/"), [&](bool opened) { answer = opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value() && !stub.arguments().isEmpty(); }, 120000));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(stub.arguments(), QByteArray("1\nfile:///home/ann%20b/\n"));
}
