/*
 * Runs the process sampler, the identity probe and the network sampler on made-up system data. A
 * fake /proc folder is written below /tmp, and a rig points a sampler at it with a clock the test
 * sets by hand; a test writes files, moves the clock and samples again. The sampler keeps CPU
 * readings from one sample to the next, so the number and order of the calls decide which figures
 * appear. The network test passes interface entries in directly, then takes one live sample as
 * well.
 */
#include "DevWatch/DevWatchAppIdentityProbe.hpp"
#include "DevWatch/DevWatchNetworkSampler.hpp"
#include "DevWatch/DevWatchSampler.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillabode;
namespace fs = std::filesystem;

namespace {

/// A /proc-shaped folder written by the test: processes, socket tables and machine ticks.
class FakeProc {
public:
    FakeProc() {
        // A writable array is needed, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/devwatch-proc-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // The folder must exist before setSockets runs, since opening a file stream does not
        // create folders.
        fs::create_directories(root_ / "net");
        setMachine(1000, 4000);
        setSockets("", "");
    }
    ~FakeProc() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

    // Tests fill this with designated initialisers, which must follow the order of declaration. An
    // empty exe or cwd means that the link is left out.
    struct Process {
        std::int32_t pid;
        std::string comm;
        std::string exe;
        std::string cwd = "/home/ann/app";
        std::uint32_t uid = ::getuid();
        char state = 'S';
        // Written as user time, with system time left at 0, so this number is the whole CPU time
        // used.
        std::uint64_t cpuTicks = 0;
        // Ticks after boot. At 100 ticks a second, 250 is 2.5 seconds, so the default process
        // starts at 1700000002.5 seconds.
        std::uint64_t startTicks = 250;
        // Inode numbers. A process has a listening port only if one of them also appears in a
        // socket table row in the listening state.
        std::vector<std::uint64_t> sockets;
    };

    // Replaces the whole folder of the pid, so links from an earlier call do not linger. Calling
    // it again with more ticks is how a test lets a process use CPU time.
    void put(const Process& p) {
        const auto dir = root_ / std::to_string(p.pid);
        fs::remove_all(dir);
        fs::create_directories(dir / "fd");
        // The position of each number matters: CPU ticks are field 14 and the start time is field
        // 22, counted from the pid.
        write(dir / "stat", std::to_string(p.pid) + " (" + p.comm + ") " + p.state + " 1 1 1 0 -1 0 0 0 0 0 " +
                                std::to_string(p.cpuTicks) + " 0 0 0 20 0 1 0 " + std::to_string(p.startTicks) +
                                " 1000 100 0\n");
        // The real and effective ids carry the owner, while the last two are 0. For an ordinary
        // user, a reader that took one of those would see the wrong owner.
        write(dir / "status",
              "Name:\t" + p.comm + "\nUid:\t" + std::to_string(p.uid) + "\t" + std::to_string(p.uid) + "\t0\t0\n");
        // The target need not exist, because a symbolic link can be created to any text.
        if (!p.exe.empty()) fs::create_symlink(p.exe, dir / "exe");
        if (!p.cwd.empty()) fs::create_symlink(p.cwd, dir / "cwd");
        // These two descriptors are not sockets, so a reader has to pass over links of other
        // kinds.
        fs::create_symlink("/dev/null", dir / "fd" / "0");
        fs::create_symlink("pipe:[99]", dir / "fd" / "1");
        int fd = 3;
        for (auto inode : p.sockets)
            fs::create_symlink("socket:[" + std::to_string(inode) + "]", dir / "fd" / std::to_string(fd++));
    }
    void remove(std::int32_t pid) { fs::remove_all(root_ / std::to_string(pid)); }

    // All busy time goes into the first column and idle time into the fourth. The load between two
    // samples is therefore the growth of active divided by the growth of both.
    void setMachine(std::uint64_t active, std::uint64_t idle) {
        write(root_ / "stat", "cpu  " + std::to_string(active) + " 0 0 " + std::to_string(idle) +
                                  " 0 0 0 0 0 0\ncpu0 1 1 1 1 1\nbtime 1700000000\n");
    }
    void setMachineText(const std::string& text) { write(root_ / "stat", text); }

    /// Rows of listening sockets: {inode, port}.
    void setSockets(const std::string& v4, const std::string& v6) {
        const std::string header =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
        write(root_ / "net/tcp", header + v4);
        write(root_ / "net/tcp6", header + v6);
    }
    static std::string row(std::uint64_t inode, std::uint16_t port, const char* state = "0A") {
        char text[256];
        std::snprintf(text, sizeof text,
                      "   0: 0100007F:%04X 00000000:0000 %s 00000000:00000000 00:00000000 00000000  1000        0 %llu "
                      "1 0 100 0 0 10 0\n",
                      port, state, static_cast<unsigned long long>(inode));
        return text;
    }

private:
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the sampler reads it.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    fs::path root_;
};

// The order of the members matters: options() uses the folder and the clock, so both must be
// constructed before the sampler.
struct Rig {
    FakeProc proc;
    double now = 100;
    DevWatchSampler sampler;

    Rig() : sampler(options()) {}
    DevWatchSampler::Options options() {
        DevWatchSampler::Options options;
        options.procRoot = proc.root();
        options.currentUserID = ::getuid();
        options.selfPID = 4242;
        options.appExecutablePath = "/opt/quillabode/quillabode-app";
        // Captures this rig's address, so the rig must stay where it is while its sampler is in
        // use.
        options.uptime = [this] { return now; };
        // A fixed rate keeps the expected percentages independent of the machine running the
        // tests.
        options.ticksPerSecond = 100;
        return options;
    }
};

// Keeps the snapshot's order, so comparing the result also checks the sorting.
std::vector<std::pair<std::uint16_t, std::int32_t>> pairs(const DevWatchSnapshot& snapshot) {
    std::vector<std::pair<std::uint16_t, std::int32_t>> result;
    for (const auto& listener : snapshot.listeners)
        result.emplace_back(listener.port, listener.process.identity.pid);
    return result;
}

} // namespace

TEST(DevWatchSamplerFixture, ListsOnlyTheUsersOwnManageableProcesses) {
    Rig rig;
    auto& proc = rig.proc;
    // Three sockets but two ports: 41001 and 41002 are both on 3000, one in each table.
    proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .sockets = {41001, 41002, 41003}});
    proc.put({.pid = 200, .comm = "python3", .exe = "/usr/bin/python3.11", .sockets = {41004}});
    proc.put({.pid = 301, .comm = "gone", .exe = "/usr/bin/gone", .state = 'Z', .sockets = {41005}});
    proc.put({.pid = 302, .comm = "theirs", .exe = "/usr/bin/theirs", .uid = ::getuid() + 1, .sockets = {41006}});
    proc.put({.pid = 99, .comm = "early", .exe = "/usr/bin/early", .sockets = {41007}});
    proc.put({.pid = 303, .comm = "pipewire", .exe = "/usr/bin/pipewire", .sockets = {41008}});
    proc.put({.pid = 4242, .comm = "quillabode-app", .exe = "/opt/quillabode/quillabode-app", .sockets = {41009}});
    proc.put({.pid = 304, .comm = "tool", .exe = "/usr/libexec/tool", .sockets = {41010}});
    // The name contains brackets and spaces, so it ends at the last closing bracket of the stat
    // line, not the first. Both links are missing, yet the process is still expected in the list.
    proc.put({.pid = 305, .comm = "a ) (b) c)", .exe = "", .cwd = "", .sockets = {41011}});
    // This name is exactly 15 bytes long, the most the kernel keeps, and the executable's file
    // name begins with it.
    proc.put({.pid = 306, .comm = "clickhouse-serv", .exe = "/usr/bin/clickhouse-server"});
    // Socket 41012 is in the connected state and 41013 is in neither table, so this process has no
    // listening port.
    proc.put({.pid = 307, .comm = "udp-and-peer", .exe = "/usr/bin/x", .sockets = {41012, 41013}});
    proc.setSockets(FakeProc::row(41001, 3000) + FakeProc::row(41003, 8080) + FakeProc::row(41004, 3000) +
                        FakeProc::row(41005, 1) + FakeProc::row(41006, 2) + FakeProc::row(41007, 3) +
                        FakeProc::row(41008, 4) + FakeProc::row(41009, 5) + FakeProc::row(41010, 6) +
                        FakeProc::row(41011, 7) + FakeProc::row(41012, 9000, "01"),
                    FakeProc::row(41002, 3000));

    const auto snapshot = rig.sampler.sample();
    EXPECT_TRUE(snapshot.enumerationSucceeded);
    EXPECT_EQ(snapshot.sampledAt, 100);
    // Sorted by port, then by pid: on port 3000, pid 200 comes before pid 300.
    EXPECT_EQ(pairs(snapshot),
              (std::vector<std::pair<std::uint16_t, std::int32_t>>{{7, 305}, {3000, 200}, {3000, 300}, {8080, 300}}))
        << "v4 and v6 on one port give one entry; a connected socket and other processes' give none";
    EXPECT_TRUE(snapshot.usages.empty()) << "the first sample only stores readings";
    EXPECT_EQ(snapshot.systemCPUPercent, std::nullopt);

    const auto odd = rig.sampler.process(305);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, "a ) (b) c)");
    EXPECT_EQ(odd->executablePath, "");
    EXPECT_EQ(odd->workingDirectory, "");
    // Boot time plus 250 ticks, in microseconds.
    EXPECT_EQ(odd->identity.startedAtMicroseconds, 1'700'000'000'000'000ULL + 2'500'000ULL);
    EXPECT_EQ(rig.sampler.process(306)->name, "clickhouse-server") << "the kernel's 15 bytes, completed";
    EXPECT_TRUE(rig.sampler.process(4242)) << "the program itself is readable, though never sampled";
    // In turn: a zombie, another user's process, a pid below 100, a protected name, a protected
    // folder and a pid that was never written.
    for (std::int32_t hidden : {301, 302, 99, 303, 304, 555})
        EXPECT_FALSE(rig.sampler.process(hidden)) << hidden;
    EXPECT_EQ(rig.sampler.listeningPorts(300), (std::set<std::uint16_t>{3000, 8080}));
    EXPECT_TRUE(rig.sampler.listeningPorts(302).empty());
    EXPECT_TRUE(rig.sampler.listeningPorts(307).empty());
}

TEST(DevWatchSamplerFixture, CPUFiguresFromTheSecondSample) {
    Rig rig;
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .cpuTicks = 1000});
    rig.proc.put({.pid = 301, .comm = "deno", .exe = "/usr/bin/deno", .cpuTicks = 1000});
    // Stores the first readings, which the sample at 102 is measured against.
    rig.sampler.sample();
    rig.now = 102;
    // The start time stays the same, so this is still the same identity and the two readings can
    // be compared.
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .cpuTicks = 1100});
    rig.proc.put({.pid = 301, .comm = "deno", .exe = "/usr/bin/deno", .cpuTicks = 1300});
    // Active grows by 30 and idle by 10, so the machine was busy for 30 of 40 ticks, or 75
    // percent.
    rig.proc.setMachine(1030, 4010);
    auto snapshot = rig.sampler.sample();
    ASSERT_EQ(snapshot.usages.size(), 2u);
    EXPECT_EQ(snapshot.usages[0].process.identity.pid, 301) << "highest first";
    // 300 ticks are 3 seconds of CPU time within 2 seconds. One full core counts as 100 percent,
    // so a process can go above that.
    EXPECT_DOUBLE_EQ(snapshot.usages[0].cpuPercent, 150);
    EXPECT_DOUBLE_EQ(snapshot.usages[1].cpuPercent, 50);
    EXPECT_EQ(snapshot.systemCPUPercent, 75.0);

    // A reused pid is another identity: no figure until it has been seen twice.
    rig.now = 104;
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .cpuTicks = 1200, .startTicks = 999});
    snapshot = rig.sampler.sample();
    // Pid 301 used no CPU time since the last sample and still has an entry.
    ASSERT_EQ(snapshot.usages.size(), 1u);
    EXPECT_EQ(snapshot.usages[0].process.identity.pid, 301);

    // Forgets the process and machine readings, so the next sample behaves like a first one.
    rig.sampler.reset();
    rig.now = 106;
    snapshot = rig.sampler.sample();
    EXPECT_TRUE(snapshot.usages.empty());
    EXPECT_EQ(snapshot.systemCPUPercent, std::nullopt);
}

TEST(DevWatchSamplerFixture, LongFilesAndLongTablesAreReadWhole) {
    // A status whose Uid line lies past the first read, and socket tables of many rows: a short
    // read that ends a line ends only a record file, never a table.
    Rig rig;
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .sockets = {43999}});
    const auto uid = std::to_string(::getuid());
    // Must come after put, which would overwrite it with a short status file.
    std::ofstream(rig.proc.root() / "300/status", std::ios::trunc)
        << "Name:\tnode\n"
        << std::string(20'000, 'x') << "\nUid:\t" << uid << "\t" << uid << "\t0\t0\n";
    // Ports run from 10000 to 13999. Only the last row belongs to pid 300, so a table cut short
    // anywhere would lose its listener.
    std::string rows;
    for (std::uint64_t inode = 40000; inode < 44000; ++inode)
        rows += FakeProc::row(inode, static_cast<std::uint16_t>(inode - 30000));
    rig.proc.setSockets(rows, "");
    EXPECT_EQ(pairs(rig.sampler.sample()), (std::vector<std::pair<std::uint16_t, std::int32_t>>{{13999, 300}}));
    // Counts the rows of the table whether or not a known process holds the socket.
    EXPECT_EQ(rig.sampler.listeningSockets().size(), 4000u);
}

TEST(DevWatchSamplerFixture, UnreadableMachineTicksLeaveTwoSamplesWithoutAFigure) {
    Rig rig;
    rig.sampler.sample();
    // This unreadable reading must also displace the stored one. If the first reading of 1000 and
    // 4000 were kept, the sample at 104 would report 50 percent instead of none.
    rig.proc.setMachineText("cpu  garbage\n");
    rig.now = 102;
    EXPECT_EQ(rig.sampler.sample().systemCPUPercent, std::nullopt);
    rig.proc.setMachine(1100, 4100);
    rig.now = 104;
    EXPECT_EQ(rig.sampler.sample().systemCPUPercent, std::nullopt) << "the previous reading is missing";
    rig.proc.setMachine(1200, 4200);
    rig.now = 106;
    // Both counters grew by 100 since the sample at 104, so half of the time was busy.
    EXPECT_EQ(rig.sampler.sample().systemCPUPercent, 50.0);
}

TEST(DevWatchSamplerFixture, FailedOrEmptyProcessLists) {
    Rig rig;
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node", .cpuTicks = 10});
    rig.sampler.sample();
    const auto hidden = rig.proc.root().string() + ".away";
    // Moving the folder away makes listing the processes fail, which must be told apart from a
    // list without entries.
    fs::rename(rig.proc.root(), hidden);
    rig.now = 102;
    auto snapshot = rig.sampler.sample();
    EXPECT_FALSE(snapshot.enumerationSucceeded);
    EXPECT_TRUE(snapshot.usages.empty());
    EXPECT_TRUE(snapshot.listeners.empty());
    // Puts the folder back for the next sample, and also for the destructor, which removes it by
    // its original path.
    fs::rename(hidden, rig.proc.root());
    rig.now = 104;
    snapshot = rig.sampler.sample();
    EXPECT_TRUE(snapshot.enumerationSucceeded);
    EXPECT_TRUE(snapshot.usages.empty()) << "the failed list forgot the stored readings";

    // Only the process folder goes; the machine and socket files stay readable.
    rig.proc.remove(300);
    rig.now = 106;
    snapshot = rig.sampler.sample();
    EXPECT_TRUE(snapshot.enumerationSucceeded) << "an empty list is a list";
    EXPECT_TRUE(snapshot.listeners.empty());
}

TEST(DevWatchSamplerFixture, BootTimeIsReadOnce) {
    Rig rig;
    rig.proc.put({.pid = 300, .comm = "node", .exe = "/usr/bin/node"});
    // This first read fixes the boot time, so it has to happen before the file is changed.
    const auto before = rig.sampler.process(300);
    // A boot time 100,000,000 seconds later. Read again, it would shift the start time and make
    // the same process look like another one.
    rig.proc.setMachineText("cpu  1 0 0 1 0 0 0 0 0 0\nbtime 1800000000\n");
    EXPECT_EQ(rig.sampler.bootTimeSeconds(), 1700000000u);
    EXPECT_EQ(rig.sampler.process(300), before) << "a stepped wall clock changes no identity";
}

TEST(DevWatchAppIdentityProbe, OwnerStateAndStart) {
    FakeProc proc;
    const auto uid = ::getuid() == 0 ? 1000u : ::getuid();
    proc.put({.pid = 300, .comm = "Mail", .exe = "/usr/bin/mail-app", .uid = uid});
    // The safety policy would refuse this process for both its name and its folder.
    proc.put({.pid = 301, .comm = "pipewire", .exe = "/usr/libexec/pipewire", .uid = uid});
    proc.put({.pid = 302, .comm = "gone", .exe = "/usr/bin/gone", .uid = uid, .state = 'Z'});
    proc.put({.pid = 303, .comm = "theirs", .exe = "/usr/bin/theirs", .uid = uid + 1});
    proc.put({.pid = 99, .comm = "early", .exe = "/usr/bin/early", .uid = uid});
    const auto identity = DevWatchAppIdentityProbe::identity(300, proc.root(), uid);
    EXPECT_EQ(identity, (DevWatchProcessIdentity{300, uid, 1'700'000'002'500'000ULL}));
    EXPECT_TRUE(DevWatchAppIdentityProbe::identity(301, proc.root(), uid)) << "applications are not held to the policy";
    // In turn: a zombie, another user's process, a pid below 100 and a pid without a folder.
    for (std::int32_t pid : {302, 303, 99, 304})
        EXPECT_FALSE(DevWatchAppIdentityProbe::identity(pid, proc.root(), uid)) << pid;
    EXPECT_FALSE(DevWatchAppIdentityProbe::identity(300, proc.root(), 0)) << "never for the superuser";
    // The call with default arguments can show the refusal of the superuser only when the test
    // itself runs as root.
    if (::getuid() == 0) {
        EXPECT_FALSE(DevWatchAppIdentityProbe::identity(::getpid()));
    }
}

TEST(DevWatchNetworkSampler, CountsActiveLinkLayerInterfaces) {
    using Entry = DevWatchNetworkSampler::InterfaceEntry;
    // Both flags are needed: eth1 is up but not running and is left out.
    const unsigned up = IFF_UP | IFF_RUNNING;
    const std::vector<Entry> entries{
        {"lo", up | IFF_LOOPBACK, AF_PACKET, 1, DevWatchNetworkCounters{5, 5}},
        {"eth0", up, AF_PACKET, 2, DevWatchNetworkCounters{100, 200}},
        {"eth0", up, AF_INET, 0, std::nullopt},
        {"eth1", IFF_UP, AF_PACKET, 3, DevWatchNetworkCounters{1, 1}},
        {"eth2", up, AF_PACKET, 4, std::nullopt},
        {"eth0", up, AF_PACKET, 2, DevWatchNetworkCounters{300, 400}},
        {"eth0", up, AF_PACKET, 7, DevWatchNetworkCounters{9, 9}},
    };
    // Loopback, the AF_INET entry and eth2 without counters drop out as well. The repeated eth0
    // with index 2 replaces the earlier counters rather than adding to them, giving 300 and 400.
    const auto sample = DevWatchNetworkSampler::fromEntries(entries, 12.5);
    EXPECT_EQ(sample.sampledAt, 12.5);
    // The key joins name and index, so eth0 with index 7 is counted apart from eth0 with index 2.
    EXPECT_EQ(sample.interfaces,
              (std::map<std::string, DevWatchNetworkCounters>{{"eth0#2", {300, 400}}, {"eth0#7", {9, 9}}}));

    // The machine's own interfaces are unknown here, so the live sample is only checked for the
    // absence of loopback.
    const auto live = DevWatchNetworkSampler::sample();
    ASSERT_TRUE(live);
    for (const auto& [key, counters] : live->interfaces)
        EXPECT_FALSE(key.starts_with("lo#")) << key;
}
