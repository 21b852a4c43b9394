// Starts two copies of the single-instance check at the same moment, round after round, and fails as soon
// as a round ends with two running copies (or none). Each copy is a process of its own, as two launches
// are: the driver forks them before it touches Qt, and both wait on one gate so that they start together.
// Some rounds end the running copy with SIGKILL, so the next round also races over a socket left behind.
//
// Usage: single-instance-race [ROUNDS]
#include "Platform/SingleInstance.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using quillabode::SingleInstance;

namespace {

char letter(SingleInstance::Role role) {
    switch (role) {
    case SingleInstance::Role::primary: return 'p';
    case SingleInstance::Role::forwarded: return 'f';
    case SingleInstance::Role::unanswered: return 'n';
    case SingleInstance::Role::interrupted: return 'i';
    case SingleInstance::Role::unavailable: return 'u';
    }
    return '?';
}

[[noreturn]] void runCopy(char name, const std::string& socketPath, int gate, int report, int stop) {
    char go = 0;
    while (::read(gate, &go, 1) < 0 && errno == EINTR) {
    }
    int argc = 1;
    char program[] = "single-instance-race";
    char* argv[] = {program, nullptr};
    {
        QCoreApplication application(argc, argv);
        SingleInstance instance(QString::fromStdString(socketPath));
        const SingleInstance::Role role = instance.start();
        const char line[2] = {name, letter(role)};
        if (::write(report, line, 2) != 2) ::_exit(3);
        if (role == SingleInstance::Role::primary) {
            // Runs, answering reopen requests, until the driver closes the stop pipe.
            QSocketNotifier stopped(stop, QSocketNotifier::Read);
            QObject::connect(&stopped, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }
    ::_exit(0);
}

bool readReports(int report, char (&roles)[2]) {
    roles[0] = roles[1] = 0;
    for (int received = 0; received < 2;) {
        pollfd waiting{report, POLLIN, 0};
        // Only a hang ends this wait: a sanitized start on a loaded machine is slow, never this slow.
        if (::poll(&waiting, 1, 120000) <= 0) return false;
        char line[2];
        const ssize_t n = ::read(report, line, 2);
        if (n != 2 || (line[0] != 'A' && line[0] != 'B')) return false;
        roles[line[0] - 'A'] = line[1];
        ++received;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    char folderTemplate[] = "/tmp/quillabode-race-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) return 2;
    const std::string folder = folderTemplate;
    const std::string socketPath = folder + "/Quillabode/instance";
    int failures = 0;
    int killed = 0;
    for (int round = 0; round < rounds && failures == 0; ++round) {
        int gate[2], report[2], stop[2];
        if (::pipe(gate) != 0 || ::pipe(report) != 0 || ::pipe(stop) != 0) return 2;
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            pids[i] = ::fork();
            if (pids[i] < 0) return 2;
            if (pids[i] == 0) {
                ::close(gate[1]);
                ::close(report[0]);
                ::close(stop[1]);
                runCopy(static_cast<char>('A' + i), socketPath, gate[0], report[1], stop[0]);
            }
        }
        ::close(gate[0]);
        ::close(report[1]);
        ::close(stop[0]);
        if (::write(gate[1], "go", 2) != 2) return 2;
        ::close(gate[1]);

        char roles[2];
        const bool reported = readReports(report[0], roles);
        const int primaries = (roles[0] == 'p') + (roles[1] == 'p');
        const int forwarded = (roles[0] == 'f') + (roles[1] == 'f');
        if (!reported || primaries != 1 || forwarded != 1) {
            std::fprintf(stderr, "round %d: copies ended as '%c' and '%c' (p: running, f: handed over)\n", round,
                         roles[0] ? roles[0] : '-', roles[1] ? roles[1] : '-');
            ++failures;
        }
        // Every third running copy dies without cleaning up, as on a crash or SIGKILL.
        const int running = roles[0] == 'p' ? 0 : 1;
        if (round % 3 == 2 && primaries == 1) {
            ::kill(pids[running], SIGKILL);
            ++killed;
        }
        ::close(stop[1]);
        ::close(report[0]);
        for (const pid_t pid : pids) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (failures != 0) return 1;
    std::printf("%d rounds of two launches at once (%d running copies killed): one copy ran every time\n", rounds,
                killed);
    return 0;
}
