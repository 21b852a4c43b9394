#include "Platform/QtWorkspace.hpp"

#include <QByteArray>
#include <QFile>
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
