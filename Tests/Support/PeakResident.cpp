// Runs a program and writes its peak resident size in bytes to a file. A forked child's peak counts what it
// shared with its parent before the exec, so a test process that forks the program itself measures its own
// size; this launcher is small, and the child it forks is the program's alone.
//
// Usage: peak-resident OUTPUT PROGRAM [ARGUMENTS...]
// Input, output and error pass through; the exit status is the program's (128 + signal if a signal ended it).
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak-resident OUTPUT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("peak-resident: fork");
        return 2;
    }
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        std::perror("peak-resident: exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("peak-resident: wait");
            return 2;
        }
    }
    std::FILE* output = std::fopen(argv[1], "w");
    if (output == nullptr || std::fprintf(output, "%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024) < 0 ||
        std::fclose(output) != 0) {
        std::perror("peak-resident: output");
        return 2;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
