/*
 * Runs real shell scripts through ProcessRunner::run and checks the result it returns: exit status
 * or signal, captured output, and the flags for time-out, cancellation and truncation. Most tests
 * build their request with shell() and then adjust single fields. The child gets a process group
 * of its own, and a run that passes its time-out ends that group with SIGTERM, then with SIGKILL
 * once the grace period is over. Tests of hung children also measure elapsed time, with upper
 * bounds well below the 30 seconds their sleeping children would take.
 */
#include "Foundation/ProcessRunner.hpp"

#include "TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;

namespace {

// Both times are in seconds. The script is the argument after -c, so anything a test appends to
// the arguments reaches the script as $0, $1 and so on.
ProcessRequest shell(const std::string& script, double timeout = 10) {
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    request.timeout = timeout;
    request.killGrace = 1;
    return request;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// True when the process is gone or only a zombie waiting for its parent.
bool isGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No stat file means that no process has this ID any more.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The name sits in parentheses and may itself contain some, so the last one ends it. In "4321
    // (sleep) Z 1" the state letter is two characters after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A signalled process does not vanish at once, so the check is repeated until it holds or the
// deadline passes.
bool becomesGone(pid_t pid) {
    // By the clock, not by a count of naps: on a busy machine each nap lasts longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (isGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, as the process may have ended during the final nap.
    return isGone(pid);
}

} // namespace

TEST(ProcessRunner, ReportsExitStatusesAndSignals) {
    // A child either exits or is ended by a signal, so in each row one of status and signal is
    // empty.
    struct Case {
        const char* script;
        std::optional<int> status;
        std::optional<int> signal;
        bool succeeded;
    };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt, true},
        {"exit 3", 3, std::nullopt, false},
        {"kill -TERM $$", std::nullopt, SIGTERM, false},
        {"kill -KILL $$", std::nullopt, SIGKILL, false},
    };
    for (const Case& c : cases) {
        const ProcessResult result = ProcessRunner::run(shell(c.script));
        EXPECT_EQ(result.exitStatus, c.status) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        EXPECT_EQ(result.succeeded(), c.succeeded) << c.script;
        EXPECT_FALSE(result.timedOut) << c.script;
    }
}

TEST(ProcessRunner, PassesArgumentsUntouchedAndCapturesOutput) {
    ProcessRequest request = shell("printf '%s|' \"$@\"; echo oops >&2", 10);
    // With sh -c the first extra argument becomes $0, so "name" is not printed. The other three
    // form "$@", and printf repeats its format for each, giving three pieces that end in a bar.
    // The command substitution must arrive as plain text and not be run.
    request.arguments.insert(request.arguments.end(), {"name", "a b", "$(touch /tmp/never)", ";"});
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "a b|$(touch /tmp/never)|;|");
    EXPECT_EQ(result.errorOutput, "") << "standard error goes to /dev/null unless captured";

    request.captureError = true;
    EXPECT_EQ(ProcessRunner::run(request).errorOutput, "oops\n");
}

TEST(ProcessRunner, FeedsInputAndUsesEnvironmentAndFolder) {
    TemporaryFolder folder;
    ProcessRequest request = shell("cat; echo \"$GREETING\"; pwd");
    // More than a Linux pipe holds by default (65536 bytes). cat writes while it reads, so a
    // runner that sent all the input before reading any output would deadlock with it.
    request.input = std::string(200000, 'x');
    request.environment = std::vector<std::string>{"GREETING=hello", "PATH=/usr/bin:/bin"};
    request.workingDirectory = folder.path();
    const ProcessResult result = ProcessRunner::run(request);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, std::string(200000, 'x') + "hello\n" + folder.path().string() + "\n");
}

TEST(ProcessRunner, KeepsOutputWithinItsBoundAndStillDrainsTheRest) {
    // The echo runs only after head has written all 3000000 bytes, so seeing its text proves that
    // output past the limit was still read.
    ProcessRequest request = shell("head -c 3000000 /dev/zero; echo done >&2");
    request.outputLimit = 1000;
    request.captureError = true;
    // Cuts "done" and its line feed to "do"; the two streams have separate limits and flags.
    request.errorLimit = 2;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_TRUE(result.succeeded()) << "the child never blocks on a full pipe";
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_TRUE(result.outputTruncated);
    EXPECT_EQ(result.errorOutput, "do");
    EXPECT_TRUE(result.errorTruncated);
}

TEST(ProcessRunner, ReportsAProgramThatCannotStart) {
    TemporaryFolder folder;
    ProcessRequest request;
    request.executable = folder / "missing";
    const ProcessResult missing = ProcessRunner::run(request);
    EXPECT_EQ(missing.startError, ENOENT);
    EXPECT_FALSE(missing.succeeded());

    quillabode::testing::writeText(folder / "plain", "#!/bin/sh\nexit 0\n");
    request.executable = folder / "plain";
    if (::geteuid() != 0) {
        // EACCES tells a file that exists but may not be executed from a missing one, which gives
        // ENOENT.
        EXPECT_EQ(ProcessRunner::run(request).startError, EACCES);
    }

    request.executable = "sh";
    request.arguments = {"-c", "exit 0"};
    EXPECT_EQ(ProcessRunner::run(request).startError, ENOENT) << "no $PATH search unless asked";
    request.searchPath = true;
    EXPECT_TRUE(ProcessRunner::run(request).succeeded());
}

TEST(ProcessRunner, EndsAHungChildAtTheTimeout) {
    const auto start = std::chrono::steady_clock::now();
    // exec turns the shell into sleep, so the terminate signal ends the very process whose status
    // is reported. What was printed before the time-out is kept.
    const ProcessResult result = ProcessRunner::run(shell("echo started; exec sleep 30", 0.3));
    // Well short of the child's 30 s, with room for a busy machine.
    EXPECT_LT(secondsSince(start), 15);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.output, "started\n");
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, EndsTheGroupWhenABackgroundChildHoldsTheOutputOpen) {
    const auto start = std::chrono::steady_clock::now();
    // The script itself exits at once; its background child keeps standard output open. A time-out long
    // enough for a loaded machine to reach the echo (0.3 s was not, once, under load 20).
    ProcessRequest request = shell("sleep 30 & echo $!; exit 0", 2);
    request.killGrace = 0.3;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_LT(secondsSince(start), 10);
    EXPECT_TRUE(result.timedOut);
    // The shell's own status is kept although the run timed out, so a status of 0 alone does not
    // mean success.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.succeeded());
    ASSERT_FALSE(result.output.empty());
    // The output is the background child's ID from $!; stoi stops at the line feed.
    const pid_t background = std::stoi(result.output);
    EXPECT_TRUE(becomesGone(background)) << "the background child was killed with its group";
}

TEST(ProcessRunner, StopsWaitingForOutputHeldOpenByAProcessThatLeftTheGroup) {
    const auto start = std::chrono::steady_clock::now();
    // setsid puts the background child beyond the group's signals; it still holds standard output.
    // A time-out long enough for a loaded machine to reach the echo.
    ProcessRequest request = shell("setsid sleep 30 & echo $!; exit 0", 2);
    request.killGrace = 0.3;
    const ProcessResult result = ProcessRunner::run(request);
    // Taken before the clean-up below, which must kill the escaped sleep itself because no group
    // signal reaches it.
    const double elapsed = secondsSince(start);
    ASSERT_FALSE(result.output.empty());
    const pid_t escaped = std::stoi(result.output);
    ::kill(escaped, SIGKILL);
    EXPECT_LT(elapsed, 10);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, KillsAGroupThatIgnoresTerminate) {
    const auto start = std::chrono::steady_clock::now();
    // The time-out leaves a loaded machine time to set the trap before the terminate arrives.
    ProcessRequest request = shell("trap '' TERM; while :; do sleep 1; done", 2);
    // An ignored signal stays ignored in child processes, so each sleep 1 survives SIGTERM as well
    // and only the SIGKILL after the grace period ends the group.
    request.killGrace = 0.2;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_LT(secondsSince(start), 10);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
}

TEST(ProcessRunner, ChildStartsWithDefaultSignalsEvenWhenWeBlockOrIgnoreThem) {
    // The application blocks the quit signals in every thread and ignores SIGPIPE.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigset_t previous;
    // A new process inherits the signal mask of the thread that starts it, so without a reset the
    // children below would have SIGTERM blocked. The old mask is put back before the checks.
    pthread_sigmask(SIG_BLOCK, &quit, &previous);
    const ProcessResult hung = ProcessRunner::run(shell("exec sleep 30", 0.2));
    const ProcessResult piped = ProcessRunner::run(shell("yes | head -c 3 >/dev/null; exit 0"));
    // grep reads its own status here, with the mask passed down through the shell.
    const ProcessResult mask = ProcessRunner::run(shell("grep -E '^Sig(Blk|Ign)' /proc/self/status"));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    EXPECT_EQ(hung.signal, SIGTERM) << "SIGTERM ended it; it was neither blocked nor needed SIGKILL";
    EXPECT_TRUE(piped.succeeded()) << "yes ends on SIGPIPE as usual";
    EXPECT_NE(mask.output.find("SigBlk:\t0000000000000000"), std::string::npos) << mask.output;
}

TEST(ProcessRunner, LeaksNoDescriptorsIntoTheChild) {
    // A descriptor opened without close-on-exec, as another library might.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    const ProcessResult result = ProcessRunner::run(shell("ls /proc/self/fd"));
    ::close(leaky);
    std::istringstream lines(result.output);
    std::vector<std::string> fds;
    for (std::string line; std::getline(lines, line);)
        fds.push_back(line);
    // 0, 1, 2 and the descriptor ls itself opened to read the folder.
    EXPECT_EQ(fds.size(), 4u) << result.output;
}

TEST(ProcessRunner, RunsInItsOwnProcessGroup) {
    // The equals sign after pgid drops the heading, leaving two numbers. They match when the shell
    // leads its group.
    const ProcessResult result = ProcessRunner::run(shell("ps -o pgid= -p $$; echo $$"));
    std::istringstream lines(result.output);
    long group = 0, pid = 0;
    lines >> group >> pid;
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, static_cast<long>(::getpgrp()));
}

TEST(ProcessRunner, CancellationEndsARunningChildFromAnotherThread) {
    ProcessCancellation cancellation;
    // The time-out is far longer than the test, so only the cancellation can end the run early.
    // The request holds a pointer, so the cancellation object must outlive the runs.
    ProcessRequest request = shell("exec sleep 30", 60);
    request.cancellation = &cancellation;
    const auto start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancellation.cancel();
    });
    const ProcessResult result = ProcessRunner::run(request);
    canceller.join();
    EXPECT_LT(secondsSince(start), 15);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.succeeded());

    // Once cancelled, later runs do not start at all.
    const ProcessResult later = ProcessRunner::run(request);
    EXPECT_TRUE(later.cancelled);
    EXPECT_FALSE(later.exitStatus.has_value());
}
