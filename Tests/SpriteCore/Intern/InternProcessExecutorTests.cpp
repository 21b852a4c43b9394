/*
 * Runs real child processes through InternLocalProcessExecutor and checks what comes back: a
 * result for a child that ends by itself, or an exception when a command is refused, stopped, out
 * of time or cannot be launched. Most tests build a /bin/sh command with shell, then either
 * compare the result or let failureOf turn the thrown InternError into its kind. Where timing
 * matters, the script writes a file and awaitLine holds the test back until it is there, so a stop
 * lands on a running child. becomesGone then confirms through /proc that no process is left, which
 * ties these tests to Linux.
 */
#include "Intern/InternBrain.hpp"
#include "Intern/InternError.hpp"

#include "TestSupport.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;

namespace {

// The script is one argument after -c, and callers paste file paths into it between single quotes,
// so those paths must not contain a single quote. PATH is the only variable passed, which is
// enough to find tools such as head and sleep.
InternProcessCommand shell(const std::string& script, double timeout = 20, std::string input = {}) {
    InternProcessCommand command;
    command.executable = "/bin/sh";
    command.arguments = {"-c", script};
    command.environment = {{"PATH", "/usr/bin:/bin"}};
    command.workingDirectory = "/";
    command.input = std::move(input);
    command.timeout = timeout;
    return command;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// True when the process is gone or only a zombie.
bool isGone(pid_t pid) {
    // The line looks like "123 (sleep) Z 1 ...", so the state letter sits two characters after the
    // closing bracket. The search runs from the right because the program name may itself contain
    // a bracket. A process that vanishes between open and read gives an empty line and false, and
    // the next poll settles it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool becomesGone(pid_t pid) {
    // By the clock, not by a count of naps: on a busy machine each nap lasts longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (isGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, since the process may have ended during the final nap.
    return isGone(pid);
}

/// Waits until a file written by a child holds a whole line.
std::string awaitLine(const std::filesystem::path& path) {
    // 3000 naps of 10 ms wait at least 30 seconds; after that the empty string tells the caller
    // nothing came.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream file(path);
        std::string line;
        // getline also succeeds on a line without its newline, but then sets the end-of-file flag
        // and good() is false. A half-written "12" of "1234" is therefore read again instead of
        // returned.
        if (file && std::getline(file, line) && file.good()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Other exception types pass through to the test. If nothing is thrown, the test is marked as
// failed and a kind that no test here expects is returned, while text stays untouched.
InternError::Case failureOf(InternLocalProcessExecutor& executor, const InternProcessCommand& command,
                            std::string* text = nullptr) {
    try {
        executor.execute(command);
    } catch (const InternError& error) {
        if (text) *text = error.text();
        return error.kind();
    }
    ADD_FAILURE() << "no InternError";
    return InternError::Case::configurationRequired;
}

} // namespace

TEST(InternProcessExecutor, RefusesCommandsOutsideItsLimitsBeforeStartingAnything) {
    const TemporaryFolder folder;
    const std::string marker = (folder / "started").string();
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    struct Case {
        const char* name;
        double timeout;
        std::string input;
        bool accepted;
    };
    auto repeated = [](const std::string& piece, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // The input limit counts bytes, not characters: 66,666 × 3 = 199,998 passes, while 66,667 × 3
    // = 200,001 is refused. NaN needs its own case because it compares false with any bound.
    const std::vector<Case> cases = {
        {"exactly 180 s", 180, "", true},
        {"180.5 s", 180.5, "", false},
        {"zero", 0, "", false},
        {"negative", -1, "", false},
        {"not a number", std::nan(""), "", false},
        {"infinity", std::numeric_limits<double>::infinity(), "", false},
        {"200,000 bytes", 20, std::string(200'000, 'a'), true},
        {"200,001 bytes", 20, std::string(200'001, 'a'), false},
        {"66,666 three-byte characters", 20, repeated(euro, 66'666), true},
        {"66,667 three-byte characters", 20, repeated(euro, 66'667), false},
    };
    InternLocalProcessExecutor executor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one marker path, so a file left by an accepted case would make a later
        // refused one look started.
        std::filesystem::remove(marker);
        const auto command = shell("touch '" + marker + "'; wc -c", c.timeout, c.input);
        if (c.accepted) {
            const auto result = executor.execute(command);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(std::stoul(result.output), c.input.size()) << "the whole input arrived";
            EXPECT_TRUE(std::filesystem::exists(marker));
        } else {
            std::string text;
            EXPECT_EQ(failureOf(executor, command, &text), InternError::Case::invalid);
            EXPECT_EQ(text, "Brain command");
            EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing was started";
        }
    }
}

// One microsecond is still above zero, so the kind must be timedOut and not the invalid given for
// zero.
TEST(InternProcessExecutor, ATinyPositiveTimeoutIsAcceptedAndEndsTheChild) {
    InternLocalProcessExecutor executor;
    // The command is valid; the child simply has no time.
    EXPECT_EQ(failureOf(executor, shell("exec sleep 30", 1e-6)), InternError::Case::timedOut);
}

TEST(InternProcessExecutor, ReturnsStatusAndBothTextsWithoutFailing) {
    InternLocalProcessExecutor executor;
    const auto result = executor.execute(shell("printf 'out'; printf 'went wrong' >&2; exit 3"));
    EXPECT_EQ(result, (InternProcessResult{3, "out", "went wrong"}));

    // The octal bytes 377 and 300 never occur in valid UTF-8, so each must come back as the
    // three-byte replacement character EF BF BD.
    const auto bad = executor.execute(shell(R"(printf 'a\377b'; printf '\300' >&2)"));
    // The literal is split because a "b" straight after \xBD would be read as another hex digit.
    EXPECT_EQ(bad.output, "a\xEF\xBF\xBD"
                          "b");
    EXPECT_EQ(bad.errorOutput, "\xEF\xBF\xBD");

    // A child ended by a signal reports the bare signal number, not the 128 plus number that
    // shells use.
    const auto signalled = executor.execute(shell("kill -USR1 $$"));
    EXPECT_EQ(signalled.status, SIGUSR1);
}

TEST(InternProcessExecutor, TooMuchOutputOnBothStreamsFailsEvenAtExitZero) {
    InternLocalProcessExecutor executor;
    std::string text;
    // Each stream stays below the cap of 1,000,000 bytes by itself; only the sum of 1,200,000
    // exceeds it.
    const auto command = shell("head -c 600000 /dev/zero; head -c 600000 /dev/zero >&2; exit 0");
    EXPECT_EQ(failureOf(executor, command, &text), InternError::Case::invalid);
    EXPECT_EQ(text, "Brain response too large");

    // Exactly the cap, counted over both streams, is still an answer.
    const auto atCap = executor.execute(shell("head -c 500000 /dev/zero; head -c 500000 /dev/zero >&2"));
    EXPECT_EQ(atCap.output.size() + atCap.errorOutput.size(), 1'000'000u);
}

TEST(InternProcessExecutor, AChildIgnoringTerminateIsKilledAboutASecondAfterBeingStopped) {
    const TemporaryFolder folder;
    const auto pidFile = folder / "pid";
    InternLocalProcessExecutor executor;
    // The child also leaves a grandchild that ignores SIGTERM and holds standard output open. The stop
    // comes once both have set their traps (the pid file is written after them), however slow the machine.
    const auto command =
        shell("trap '' TERM; (trap '' TERM; while :; do sleep 1; done) & echo $$ $! > '" + pidFile.string() +
                  ".tmp'; mv '" + pidFile.string() + ".tmp' '" + pidFile.string() + "'; while :; do sleep 1; done",
              120);
    std::stop_source source;
    // Written by the stopper thread and read only after join, so it needs no lock.
    std::chrono::steady_clock::time_point stoppedAt{};
    std::thread stopper([&] {
        awaitLine(pidFile);
        // Taken before the request, so that the measured time covers the whole grace period.
        stoppedAt = std::chrono::steady_clock::now();
        source.request_stop();
    });
    try {
        executor.execute(command, source.get_token());
        ADD_FAILURE() << "no error";
    } catch (const InternError& error) {
        EXPECT_EQ(error.kind(), InternError::Case::timedOut);
    }
    stopper.join();
    const double elapsed = secondsSince(stoppedAt);
    EXPECT_GE(elapsed, 0.9) << "SIGKILL only after the grace";
    EXPECT_LT(elapsed, 10);

    std::istringstream pids(awaitLine(pidFile));
    pid_t child = 0, grandchild = 0;
    pids >> child >> grandchild;
    // A failed read leaves 0, and as /proc/0 does not exist, isGone would report success for a
    // process never checked.
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(becomesGone(child));
    EXPECT_TRUE(becomesGone(grandchild)) << "the whole group was killed";
}

TEST(InternProcessExecutor, AGrandchildHoldingTheOutputOpenCannotHangTheRun) {
    const TemporaryFolder folder;
    const auto pidFile = folder / "pid";
    InternLocalProcessExecutor executor;
    // The child exits at once; its background child keeps standard output open.
    const auto command = shell("sleep 30 & echo $! > '" + pidFile.string() + "'; exit 0", 3);
    // The child's own exit 0 does not finish the run while the background sleep holds the pipe for
    // 30 s, so the 3 s time-out decides.
    EXPECT_EQ(failureOf(executor, command), InternError::Case::timedOut);
    // A machine too slow to start the script within the time-out leaves no grandchild to look for.
    if (std::filesystem::exists(pidFile)) {
        EXPECT_TRUE(becomesGone(std::stoi(awaitLine(pidFile))));
    }
}

TEST(InternProcessExecutor, StoppingBeforeTheLaunchStartsNothing) {
    const TemporaryFolder folder;
    const auto marker = folder / "started";
    std::stop_source source;
    source.request_stop();
    InternLocalProcessExecutor executor;
    // A stop already requested before launch gives InternCancelled, whereas stopping a running
    // child gives InternError with timedOut.
    EXPECT_THROW(executor.execute(shell("touch '" + marker.string() + "'"), source.get_token()), InternCancelled);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(InternProcessExecutor, StoppingWhileTheChildRunsEndsItAsTimedOut) {
    const TemporaryFolder folder;
    const auto marker = folder / "started";
    std::stop_source source;
    std::thread stopper([&] {
        awaitLine(marker);
        source.request_stop();
    });
    InternLocalProcessExecutor executor;
    const auto start = std::chrono::steady_clock::now();
    try {
        // Both the 60 s sleep and the 120 s time-out lie beyond the 30 s bound checked below, so
        // only the stop can end the run early enough.
        executor.execute(shell("echo up > '" + marker.string() + "'; exec sleep 60", 120), source.get_token());
        ADD_FAILURE() << "no error";
    } catch (const InternError& error) {
        EXPECT_EQ(error.kind(), InternError::Case::timedOut);
    }
    stopper.join();
    EXPECT_LT(secondsSince(start), 30);
}

TEST(InternProcessExecutor, TheChildSeesOnlyTheGivenEnvironmentAndDescriptors) {
    ::setenv("QUILLABODE_SECRET_TOKEN", "leak", 1);
    const int leaky = ::open("/dev/null", O_RDONLY); // without close-on-exec, as a library might
    ASSERT_GE(leaky, 0);
    InternLocalProcessExecutor executor;
    InternProcessCommand env;
    // Started directly and not through shell, because a shell may add variables of its own to the
    // output.
    env.executable = "/usr/bin/env";
    env.environment = {{"LANG", "C.UTF-8"}, {"ONLY", "this"}};
    env.workingDirectory = "/";
    env.timeout = 20;
    const auto environment = executor.execute(env);
    InternProcessCommand list = env;
    list.executable = "/bin/ls";
    // /proc/self resolves to ls itself, so the listing shows what the started program inherited.
    list.arguments = {"/proc/self/fd"};
    const auto descriptors = executor.execute(list);
    ::close(leaky);
    ::unsetenv("QUILLABODE_SECRET_TOKEN");

    EXPECT_EQ(environment.output, "LANG=C.UTF-8\nONLY=this\n");
    // 0, 1, 2 and the one ls opened to read the folder.
    EXPECT_EQ(descriptors.output, "0\n1\n2\n3\n");
}

TEST(InternProcessExecutor, RunsInTheGivenFolderAndReportsALaunchFailure) {
    const TemporaryFolder folder;
    InternLocalProcessExecutor executor;
    auto command = shell("pwd");
    command.workingDirectory = folder.path().string();
    // pwd prints the resolved path here, as no PWD is passed in, so the expected side must have
    // its symbolic links resolved too.
    EXPECT_EQ(executor.execute(command).output, std::filesystem::canonical(folder.path()).string() + "\n");

    // Each of the two commands has one broken part, the program or the folder, and both must
    // surface as std::system_error rather than as an exit status.
    auto missing = shell("true");
    missing.executable = (folder / "no-such-program").string();
    EXPECT_THROW(executor.execute(missing), std::system_error);
    auto badFolder = shell("true");
    badFolder.workingDirectory = (folder / "no-such-folder").string();
    EXPECT_THROW(executor.execute(badFolder), std::system_error);
}

TEST(InternProcessExecutor, InputIsClosedAfterWritingAndAnEarlyCloseIsHarmless) {
    InternLocalProcessExecutor executor;
    // The largest accepted input, and more than a Linux pipe holds by default (65,536 bytes), so
    // the write cannot complete unless the child keeps reading.
    const std::string input(200'000, 'x');
    // cat ends only because standard input is closed after the input.
    EXPECT_EQ(executor.execute(shell("cat", 20, "hello")).output, "hello");
    // head reads one byte and exits; the rest of the write hits a closed pipe, which must not end us.
    const auto early = executor.execute(shell("head -c1", 20, input));
    EXPECT_EQ(early.status, 0);
    EXPECT_EQ(early.output, "x");
    // Here the shell closes standard input without reading a single byte.
    const auto ignores = executor.execute(shell("exec 0<&-; exit 0", 20, input));
    EXPECT_EQ(ignores.status, 0);
}
