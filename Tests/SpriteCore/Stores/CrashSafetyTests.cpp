#include "StoreCases.hpp"

#include "TestSupport.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// What the saving child reports before and after each save.
struct Report {
    std::int32_t store;
    std::int32_t done;
    std::int64_t number;
};

bool isTemporaryOfAStore(const std::string& name) {
    for (const StoreCase& c : storeCases())
        if (name.rfind("." + c.fileName + ".", 0) == 0) return true;
    return false;
}

// Saves every store in turn, numbers counting up from `first`, reporting each save as it starts and
// when it is done; never returns.
[[noreturn]] void saveUntilKilled(const std::vector<std::function<void(std::int64_t)>>& savers, std::int64_t first,
                                  int reports) {
    for (std::int64_t number = first;; ++number) {
        for (std::size_t store = 0; store < savers.size(); ++store) {
            const auto report = [&](bool done) {
                const Report sent{static_cast<std::int32_t>(store), done ? 1 : 0, number};
                if (::write(reports, &sent, sizeof sent) != static_cast<ssize_t>(sizeof sent)) ::_exit(1);
            };
            report(false);
            try {
                savers[store](number);
            } catch (...) {
                ::_exit(1);
            }
            report(true);
        }
    }
}

} // namespace

// A child saves every store in a loop and is killed at random moments; after each kill every file
// holds the last completed save or the one in progress, and the next load leaves no temporary file.
// Bounded by the number of kills, not by time, so a slow machine only takes longer.
TEST(CrashSafety, StoresKilledWhileSavingKeepACompleteFile) {
    const int kills = 200;
    const auto& cases = storeCases();
    TemporaryFolder folder;
    // Per store: the number of the last completed save, and of the save started after it.
    std::vector<std::int64_t> last(cases.size(), 0);
    std::vector<std::int64_t> started(cases.size(), 0);
    // The stores are opened once, here: each child starts saving at once with its copy of them.
    std::vector<std::function<void(std::int64_t)>> savers;
    for (const StoreCase& c : cases)
        savers.push_back(c.open(folder / c.fileName));
    for (const auto& save : savers)
        save(0);

    std::mt19937 random(20261214);
    std::int64_t next = 1;
    // How long a save takes here, as the reports show it: kills are spread over that span.
    double saveSeconds = 0.005;
    using SteadyClock = std::chrono::steady_clock;
    int leftTemporaries = 0;
    for (int kill = 0; kill < kills; ++kill) {
        int reports[2];
        ASSERT_EQ(::pipe2(reports, O_CLOEXEC), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            saveUntilKilled(savers, next, reports[1]);
        }
        ::close(reports[1]);

        // Wait for the start of the first or the second save, then kill somewhere inside it.
        const int saves = std::uniform_int_distribution<int>(1, 2)(random);
        bool childDied = false;
        SteadyClock::time_point startedAt{};
        bool measuring = true;
        // Reads one report; false at the end of the child's reports.
        auto readReport = [&](bool& done) {
            Report report{};
            ssize_t got;
            do
                got = ::read(reports[0], &report, sizeof report);
            while (got < 0 && errno == EINTR);
            if (got != static_cast<ssize_t>(sizeof report)) return false;
            const auto store = static_cast<std::size_t>(report.store);
            done = report.done != 0;
            (done ? last : started)[store] = report.number;
            if (!measuring) {
            } else if (!done) {
                startedAt = SteadyClock::now();
            } else if (startedAt != SteadyClock::time_point{}) {
                const double took = std::chrono::duration<double>(SteadyClock::now() - startedAt).count();
                saveSeconds = 0.8 * saveSeconds + 0.2 * took;
            }
            next = std::max(next, report.number + 1);
            return true;
        };
        for (int seen = 0; seen < saves && !childDied;) {
            bool done = false;
            childDied = !readReport(done);
            if (!done) ++seen;
        }
        const double wait = std::uniform_real_distribution<double>(0, 1.2 * saveSeconds)(random);
        ::usleep(static_cast<useconds_t>(wait * 1e6));
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        measuring = false; // what is still in the pipe tells where the child was, not how long it took
        for (bool done = false; readReport(done);) {
        }
        ::close(reports[0]);
        ASSERT_FALSE(childDied) << "the saving child stopped by itself at kill " << kill;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << kill;

        for (std::size_t store = 0; store < cases.size(); ++store) {
            const auto number = cases[store].numberIn(readText(folder / cases[store].fileName));
            ASSERT_TRUE(number == last[store] || number == started[store])
                << cases[store].name << " after kill " << kill << ": holds "
                << (number ? std::to_string(*number) : std::string("no valid state")) << ", last completed save "
                << last[store] << ", save in progress " << started[store];
            last[store] = started[store] = *number;
        }
    }
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (isTemporaryOfAStore(entry.path().filename().string())) ++leftTemporaries;

    // The next start, a minute later: loading leaves no temporary file and sets nothing aside.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        setModifiedAgo(entry.path(), 120);
    for (const StoreCase& c : cases)
        (void)c.open(folder / c.fileName);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const StoreCase& c : cases)
        expected.push_back(c.fileName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    RecordProperty("temporaryFilesLeftByKills", leftTemporaries);
}
