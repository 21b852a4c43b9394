/*
 * Plays several launches of the application inside one process: the copy that gets the lock
 * becomes primary, and later ones ask it to reopen or report why they could not. The primary lives
 * on the test's main thread and can answer only while that thread's event loop runs. The helpers
 * therefore put the later launch on a second thread, while the main thread either turns its loop
 * or deliberately leaves it still. Files go into temporary folders, and the tests of the default
 * places change the process's environment and put it back.
 */
#include "Platform/SingleInstance.hpp"

#include "TestSupport.hpp"

#include <QLocalSocket>
#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Runs another launch's check on a thread of its own, so that the first copy's event loop can answer.
SingleInstance::Role startElsewhere(const QString& path, double answerSeconds = 30, const QString& lockPath = {}) {
    // Only the flag is shared while both threads run; the role is written before it is set and
    // read after the join.
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::unavailable;
    std::thread other([&] {
        SingleInstance second(path, nullptr, answerSeconds, lockPath);
        role = second.start();
        done = true;
    });
    // Waiting this way turns the event loop. A bare join would keep the first copy from answering,
    // and the launch would run out its answer time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    other.join();
    return role;
}

} // namespace

TEST(SingleInstance, SecondLaunchAsksTheFirstToReopen) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "run" / "Quillabode" / "instance").string());
    SingleInstance first(path);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);

    struct stat status {};
    ASSERT_EQ(::stat((folder / "run" / "Quillabode").c_str(), &status), 0);
    // The mask leaves only the permission bits. The test never made this folder, so start() did,
    // and for its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    EXPECT_EQ(startElsewhere(path), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30000));
    // A second round shows that the first copy goes on listening after it has answered once.
    EXPECT_EQ(startElsewhere(path), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 2; }, 30000));
}

TEST(SingleInstance, AFirstCopyStillStartingIsWaitedFor) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance").string());
    SingleInstance first(path);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });

    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::unavailable;
    std::thread other([&] {
        SingleInstance second(path);
        role = second.start();
        done = true;
    });
    // The first copy is busy past the connection wait before its event loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // Only now does the first copy's loop turn, so whatever the launch sent during the sleep is
    // served here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    other.join();
    EXPECT_EQ(role, SingleInstance::Role::forwarded);
    // Exactly one: however long the launch had to wait or try, it counts as a single request.
    EXPECT_EQ(reopened, 1);
    // The waiting launch must not take the silent socket for one left behind and delete its file.
    EXPECT_TRUE(std::filesystem::exists(path.toStdString()));
}

TEST(SingleInstance, ASocketLeftByAnEndedCopyIsTakenOver) {
    TemporaryFolder folder;
    const std::string path = (folder / "instance").string();
    // A socket file that nobody listens on any more.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Binding creates the file, and closing the descriptor does not remove it, so the path remains
    // with nobody behind it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(path));

    SingleInstance instance(QString::fromStdString(path));
    EXPECT_EQ(instance.start(), SingleInstance::Role::primary);
}

TEST(SingleInstance, AnythingButAReopenRequestIsDropped) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance").string());
    SingleInstance first(path);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("quit please\n");
    client.flush();
    // The first copy ends the connection itself; the client never asks for that, so this state
    // shows that the text was turned down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 30000));
    // Gives a reopen signal that comes late the time to show up before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(reopened, 0);
}

TEST(SingleInstance, ASocketFolderThatIsNotOursIsNotUsed) {
    TemporaryFolder folder;
    // The folder for the socket is a link elsewhere: no socket goes there, yet later launches still hand over.
    std::filesystem::create_directories(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "Quillabode");
    const QString lock = QString::fromStdString((folder / "instance.lock").string());
    // The lock gets a path of its own outside the linked folder, so the copy can still hold it and
    // be primary.
    SingleInstance instance(QString::fromStdString((folder / "Quillabode" / "instance").string()), nullptr, 30, lock);
    int reopened = 0;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopened; });
    EXPECT_EQ(instance.start(), SingleInstance::Role::primary);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere" / "instance"));
    // The second launch is given another socket path, so the lock path is all the two have in
    // common and must be what leads it to the first copy.
    EXPECT_EQ(startElsewhere(QString::fromStdString((folder / "second" / "instance").string()), 5, lock),
              SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30000));
}

TEST(SingleInstance, ASocketPathTooLongForTheSystemStillHandsOver) {
    TemporaryFolder folder;
    // As a cache folder deep down, in a session without a runtime folder: past the 107 bytes a socket's path
    // may have.
    std::filesystem::path deep = folder.path();
    // Each turn adds 33 characters with the slash, so the folder alone is already too long before
    // the last two names are added.
    while (deep.string().size() < 120)
        deep /= "a-folder-with-a-rather-long-name";
    const QString path = QString::fromStdString((deep / "Quillabode" / "instance").string());
    SingleInstance first(path);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    // The socket is not at the given path then: its name begins with @, the usual way to write a
    // Linux abstract address, which has no file.
    EXPECT_TRUE(first.socketPath().startsWith(QLatin1Char('@'))) << first.socketPath().toStdString();

    EXPECT_EQ(startElsewhere(path, 5), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30000));
    EXPECT_EQ(startElsewhere(path, 5), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 2; }, 30000));
}

TEST(SingleInstance, ALockThatCannotBeOpenedIsNoPermissionToRun) {
    struct Case {
        const char* name;
        // Gets the lock's path and puts the obstacle there, or in place of its parent folder.
        std::function<void(const std::filesystem::path&)> plant;
    };
    const std::vector<Case> cases = {
        {"dangling link", [](const auto& lock) { std::filesystem::create_symlink("nowhere", lock); }},
        {"link to a file",
         [](const auto& lock) {
             // The target exists and could be opened, so this case fails only if the link itself
             // is refused.
             writeText(lock.parent_path() / "other", "keep");
             std::filesystem::create_symlink("other", lock);
         }},
        {"folder", [](const auto& lock) { std::filesystem::create_directories(lock); }},
        {"folder in the way", [](const auto& lock) { writeText(lock.parent_path(), "a file, not a folder"); }},
    };
    for (const auto& [name, plant] : cases) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const auto lock = folder / "config" / "instance.lock";
        std::filesystem::create_directories(folder / "config");
        // The last case writes a file under the folder's own name, so the empty folder must go
        // first.
        if (std::string(name) == "folder in the way") std::filesystem::remove(folder / "config");
        plant(lock);
        SingleInstance instance(QString::fromStdString((folder / "run" / "instance").string()), nullptr, 30,
                                QString::fromStdString(lock.string()));
        // Without the lock a launch cannot tell whether another copy runs, so it must neither
        // become primary nor leave a socket.
        EXPECT_EQ(instance.start(), SingleInstance::Role::unavailable);
        EXPECT_FALSE(std::filesystem::exists(folder / "run" / "instance"));
        // Only the link to a file plants this one; its unchanged text shows that nothing was
        // written through the link.
        if (std::filesystem::exists(folder / "config" / "other")) {
            EXPECT_EQ(readText(folder / "config" / "other"), "keep");
        }
    }
}

namespace {

// Copies the text, since a later setenv may invalidate the pointer from getenv. An unset variable
// stays distinct from an empty one.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable that was unset is removed again, not left behind as empty.
void restoreEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

/// Another launch with the default places, on a thread of its own, in the environment as it is now.
SingleInstance::Role startDefaultElsewhere() {
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::unavailable;
    // The launch works out its places from the environment on this thread, so the caller must not
    // change a variable until the helper returns.
    std::thread other([&] {
        SingleInstance second;
        role = second.start();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    other.join();
    return role;
}

} // namespace

TEST(SingleInstance, LaunchesWithAndWithoutARuntimeFolderFindTheSameCopy) {
    TemporaryHome home;
    const auto saved = environmentValue("XDG_RUNTIME_DIR");
    std::filesystem::create_directories(home.path() / "run");
    ::setenv("XDG_RUNTIME_DIR", (home.path() / "run").c_str(), 1);
    SingleInstance first;
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    EXPECT_TRUE(first.socketPath().startsWith(QString::fromStdString((home.path() / "run").string())));

    // As from ssh or cron: no runtime folder, so the socket would be under the cache folder.
    ::unsetenv("XDG_RUNTIME_DIR");
    // This launch's own socket path differs from the first copy's. What they share is the default
    // lock, which lies under the home's .config folder whatever the runtime folder is.
    EXPECT_EQ(startDefaultElsewhere(), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 1; }, 30000));
    // And another runtime folder altogether.
    std::filesystem::create_directories(home.path() / "other-run");
    ::setenv("XDG_RUNTIME_DIR", (home.path() / "other-run").c_str(), 1);
    EXPECT_EQ(startDefaultElsewhere(), SingleInstance::Role::forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened == 2; }, 30000));
    restoreEnvironment("XDG_RUNTIME_DIR", saved);
}

TEST(SingleInstance, TwoHomesSharingARuntimeFolderEachKeepTheirOwnCopy) {
    TemporaryFolder run;
    const auto saved = environmentValue("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    {
        TemporaryHome first;
        SingleInstance firstCopy;
        int firstReopened = 0;
        QObject::connect(&firstCopy, &SingleInstance::reopenRequested, [&] { ++firstReopened; });
        ASSERT_EQ(firstCopy.start(), SingleInstance::Role::primary);
        int secondReopened = 0;
        {
            // The second home counts only inside this block: a default launch in here reaches the
            // second copy, and the same call after the block reaches the first.
            TemporaryHome second;
            SingleInstance secondCopy;
            QObject::connect(&secondCopy, &SingleInstance::reopenRequested, [&] { ++secondReopened; });
            ASSERT_EQ(secondCopy.start(), SingleInstance::Role::primary);
            // The default socket path does not contain the home, so both copies begin with the
            // same one. The second must listen elsewhere instead of taking over the socket of a
            // copy that still runs.
            EXPECT_NE(secondCopy.socketPath(), firstCopy.socketPath());
            EXPECT_EQ(startDefaultElsewhere(), SingleInstance::Role::forwarded);
            EXPECT_TRUE(QTest::qWaitFor([&] { return secondReopened == 1; }, 30000));
        }
        // The first home's copy still has its socket and answers its own launches.
        EXPECT_EQ(startDefaultElsewhere(), SingleInstance::Role::forwarded);
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstReopened == 1; }, 30000));
        EXPECT_EQ(secondReopened, 1);
    }
    restoreEnvironment("XDG_RUNTIME_DIR", saved);
}

TEST(SingleInstance, DefaultPathIsInTheRuntimeDirectory) {
    TemporaryHome home;
    const auto saved =
        std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    // Only the path is worked out and no copy is started, so this folder need not exist.
    EXPECT_EQ(SingleInstance::defaultSocketPath(), "/run/user/4242/Quillabode/instance");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(SingleInstance::defaultSocketPath().endsWith("/Quillabode/instance"));
    EXPECT_TRUE(SingleInstance::defaultSocketPath().startsWith(QString::fromStdString(home.path().string())));
    // Without a saved value nothing is left to do, as the variable is already unset here.
    if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    EXPECT_EQ(SingleInstance::defaultLockPath().toStdString(),
              (home.path() / ".config" / "Quillabode" / "instance.lock").string());
}

namespace {

/// Runs another launch's check on a thread of its own while this thread, where the first copy lives, runs no
/// events at all: the first copy is frozen. The quit signals are blocked on that thread, as the application
/// blocks them before it starts the check, and `signal` (when not 0) is sent to it.
SingleInstance::Role startBesideAFrozenCopy(const QString& path, double answerSeconds, int signal,
                                            int* interruptedBy = nullptr) {
    std::atomic<bool> ready = false;
    std::atomic<bool> done = false;
    // Begins as a role that no caller expects, so a result that was never written cannot pass.
    SingleInstance::Role role = SingleInstance::Role::primary;
    std::thread other([&] {
        sigset_t quit;
        sigemptyset(&quit);
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&quit, number);
        // The mask holds for this thread alone. A blocked signal stays pending on it, where
        // start() can find it, instead of ending the whole process.
        pthread_sigmask(SIG_BLOCK, &quit, nullptr);
        ready = true;
        SingleInstance second(path, nullptr, answerSeconds);
        role = second.start();
        if (interruptedBy) *interruptedBy = second.interruptingSignal();
        done = true;
    });
    // The signal may be sent only once the mask is in place; sent earlier, its default action
    // would end the test program.
    while (!ready)
        std::this_thread::yield();
    // Aimed at the launch's thread and not at the process. It may come before start() is called
    // and must still be noticed.
    if (signal != 0) pthread_kill(other.native_handle(), signal);
    // Only a hang ends this wait.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Sleeps instead of using qWaitFor, which would run events and so thaw the first copy.
    while (!done && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(done.load()) << "the launch still waits";
    other.join();
    return role;
}

} // namespace

TEST(SingleInstance, ALaunchWaitingOnAFrozenCopyEndsOnAQuitSignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TemporaryFolder folder;
        const QString path = QString::fromStdString((folder / "instance").string());
        SingleInstance first(path);
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
        // Zero is none of the signals tried, so the check below fails if the launch does not
        // report one.
        int interruptedBy = 0;
        // Waiting an hour for an answer: only the signal can end it.
        EXPECT_EQ(startBesideAFrozenCopy(path, 3600, signal, &interruptedBy), SingleInstance::Role::interrupted);
        EXPECT_EQ(interruptedBy, signal);
    }
}

TEST(SingleInstance, ALaunchThatGetsNoAnswerLeavesTheRunningCopysSocketAlone) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance").string());
    SingleInstance first(path);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopened; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    struct stat before {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);

    // The launch gives up after 0.3 seconds; the last argument 0 means that no signal is sent.
    EXPECT_EQ(startBesideAFrozenCopy(path, 0.3, 0), SingleInstance::Role::unanswered);
    struct stat after {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    // That a file exists would not be enough: a launch could have removed the socket and made a
    // new one at the same path.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The first copy, thawed, still owns the socket and answers the next launch.
    EXPECT_EQ(startElsewhere(path), SingleInstance::Role::forwarded);
    // At least one, not exactly one: the launch that gave up may have left a request that is
    // served once the loop turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened >= 1; }, 60000));
}

TEST(SingleInstance, TheCopyHoldingTheLockIsTheOnlyOneThatRuns) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance").string());
    // A copy that holds the lock but does not listen yet (still starting): a launch waits for it instead of
    // taking its place.
    const int lock = ::open((path + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // A flock belongs to the open file, not to the process, so this descriptor shuts out the
    // launch below although both are in one program.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(startBesideAFrozenCopy(path, 0.3, 0), SingleInstance::Role::unanswered);
    // The launch that waited in vain must not have set up a socket of its own.
    EXPECT_FALSE(std::filesystem::exists(path.toStdString()));
    // Once that copy ends, the next launch runs.
    ::close(lock);
    // Closing the only descriptor released the lock. The lock file itself is still there, and that
    // must not stop the next copy.
    SingleInstance next(path);
    EXPECT_EQ(next.start(), SingleInstance::Role::primary);
}
