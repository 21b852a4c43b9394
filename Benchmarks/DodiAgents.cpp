// The meter's agent side: one hook run while 20 run at once (the 95th percentile of the 20 runs' wall times),
// one status-line run, and one read of a full events file. The scripts start the quillabode-agents-helper built
// beside this program; QUILLABODE_AGENTS_HELPER may name another program that serves "hook-run" and "statusline"
// (another build of it, or the quillabode-agents tool that earlier versions installed, for comparison).

#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Dodi/DodiAgentState.hpp"
#include "Foundation/AtomicFile.hpp"

#include "TestSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. start() hands it to posix_spawn, so a child sees
// the same environment as this process.
extern char** environ;

using namespace quillabode;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path helper() {
    const char* chosen = std::getenv("QUILLABODE_AGENTS_HELPER");
    return chosen ? fs::path(chosen) : fs::path(QUILLABODE_AGENTS_HELPER_PROGRAM);
}

// Runs the program with no arguments, its standard input read from the input file and its standard
// output discarded; standard error is inherited. The path is executed as given, without a PATH
// search, so a script needs its executable bit. Returns the child's pid, which the caller must
// reap with waitpid, or -1 if the spawn failed.
pid_t start(const fs::path& program, const fs::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The line has no newline, and its last character is the closing brace: BM_DodiAgentEventsRead
// inserts another key just before it.
std::string eventLine(int i) {
    return R"({"agent":"claude","event":"working","session_id":"session-)" + std::to_string(i) +
           R"(","ts":1767225600.123,"cwd":"/home/dev/src/project-)" + std::to_string(i) +
           R"(","tty":"/dev/pts/3","terminal_bundle_id":"org.gnome.Terminal"})";
}

void BM_DodiHookRunOfTwentyAtOnce(benchmark::State& state) {
    testing::TemporaryFolder folder;
    const auto support = folder / "support";
    const auto script = support / "dodi-claude-hook.sh";
    // Mode 0700 makes the script executable, which start() needs because it spawns the file
    // directly.
    writeFileAtomically(script, DodiAgentHook::script(DodiProvider::claude, true, support, helper()),
                        {.fileMode = 0700});
    std::string full;
    for (int i = 0; i < 200; ++i)
        full += eventLine(i) + "\n";
    std::vector<fs::path> inputs;
    // Each run gets its own input with a "run-" session id. The 200 prepared lines use "session-"
    // ids, so the two can be told apart when the file is counted afterwards.
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(folder / ("input-" + std::to_string(i)));
        writeFileAtomically(inputs.back(), R"({"hook_event_name":"UserPromptSubmit","session_id":"run-)" +
                                               std::to_string(i) + R"(","cwd":"/home/dev/src/project"})");
    }
    std::vector<double> all;
    double written = 0;
    for (auto _ : state) {
        // Puts the same 200 lines back before each round, so rounds start from equal files and the
        // count below sees this round's events alone.
        writeFileAtomically(support / "agent-events.jsonl", full);
        std::map<pid_t, Clock::time_point> started;
        // In an assignment the right side is evaluated first, so the clock is read before the
        // spawn and the measured time includes starting the process.
        for (const auto& input : inputs)
            started[start(script, input)] = Clock::now();
        std::vector<double> seconds;
        for (std::size_t done = 0; done < inputs.size(); ++done) {
            int status = 0;
            // Children are reaped in whatever order they finish; the pid leads back to the start
            // time. A result of 0 or less means there is nothing left to wait for.
            const pid_t pid = ::waitpid(-1, &status, 0);
            if (pid <= 0) break;
            seconds.push_back(std::chrono::duration<double>(Clock::now() - started[pid]).count());
        }
        std::error_code error;
        const auto events = readWholeFile(support / "agent-events.jsonl", error).value_or("");
        // The opening quote in the search text ties the match to the start of a JSON string;
        // moving on by one character keeps the same match from being counted twice.
        for (std::size_t at = events.find("\"run-"); at != std::string::npos; at = events.find("\"run-", at + 1))
            ++written;
        std::sort(seconds.begin(), seconds.end());
        // Rounds to the nearest rank: with 20 runs, 0.95 * 19 + 0.5 = 18.55 gives index 18, the
        // second slowest.
        const double p95 = seconds[static_cast<std::size_t>(0.95 * static_cast<double>(seconds.size() - 1) + 0.5)];
        state.SetIterationTime(p95);
        all.insert(all.end(), seconds.begin(), seconds.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["slowest_ms"] = all.back() * 1000;
    state.counters["median_ms"] = all[all.size() / 2] * 1000;
    // Of the 20 events of a round, how many reached the file (a writer that waits too long drops its event).
    state.counters["written"] = written / static_cast<double>(state.iterations());
}
// Manual time reports the value given to SetIterationTime, so rewriting the file and counting its
// events stay out of the result.
BENCHMARK(BM_DodiHookRunOfTwentyAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DodiStatusLineRun(benchmark::State& state) {
    testing::TemporaryFolder folder;
    const ClaudeStatusLineConnector connector(folder / "home", folder / "limits/claude-rate-limits.json", helper());
    // Connecting happens once, outside the measured time; the loop only runs the connector's
    // script.
    connector.connect();
    const auto input = folder / "status.json";
    writeFileAtomically(input,
                        R"({"session_id":"s","model":{"id":"claude-opus","display_name":"Opus 4"},)"
                        R"("cwd":"/home/dev","rate_limits":{"five_hour":{"used_percentage":37.5,)"
                        R"("resets_at":1767240000},"seven_day":{"used_percentage":12,"resets_at":1767800000}}})");
    for (auto _ : state) {
        // The measured span goes from just before the spawn until the child has been reaped. Each
        // spawn opens the input file anew, so every run reads it from the beginning.
        const auto began = Clock::now();
        const pid_t pid = start(connector.script(), input);
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
}
BENCHMARK(BM_DodiStatusLineRun)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the agent service does with a full events file on each read.
void BM_DodiAgentEventsRead(benchmark::State& state) {
    std::string file;
    for (int i = 0; i < 200; ++i) {
        std::string line = eventLine(i);
        // Pads each line to 2,040 bytes before its newline: the key, its punctuation and the
        // closing quote take 9 bytes, and the p's fill the rest. This holds only while eventLine()
        // returns at most 2,031 bytes, since the subtraction is unsigned.
        line.insert(line.size() - 1, R"(,"pad":")" + std::string(2040 - line.size() - 9, 'p') + "\"");
        file += line + "\n";
    }
    for (auto _ : state) {
        // A new state for each pass keeps sessions from an earlier pass out of the work measured.
        DodiAgentState agents;
        auto events = DodiAgentEvent::parseLines(file);
        // Both calls get the same fixed time, about 100 seconds after the events' own "ts", so the
        // result does not depend on the day the benchmark runs.
        agents.ingest(events, 1'767'225'700);
        benchmark::DoNotOptimize(agents.sessions(1'767'225'700));
    }
}
BENCHMARK(BM_DodiAgentEventsRead)->Unit(benchmark::kMillisecond);

} // namespace
