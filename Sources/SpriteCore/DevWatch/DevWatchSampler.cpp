#include "DevWatch/DevWatchSampler.hpp"

#include "DevWatch/DevWatchProcText.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

namespace {

// Bounds on what the kernel hands us: a stat or status file is a few KiB; the socket tables grow
// with the machine's connections (about 150 bytes a socket).
constexpr std::size_t statLimit = 64 * 1024;
constexpr std::size_t socketTableLimit = 64 * 1024 * 1024;
constexpr std::size_t maximumProcesses = 4'000'000;

/// How a file hands over its text.
enum class Reads {
    /// A /proc record file (stat, status) gives its whole text in one read when the buffer holds it,
    /// so a short read that ends a line ends the file: the extra read that would only see the end is saved.
    wholeRecord,
    /// A table (net/tcp) comes a page of rows at a time: only an empty read ends it.
    untilEnd,
};

/// Up to `limit` bytes of an open file, read from its start into `text`; false when it cannot be read.
bool readFrom(int fd, std::string& text, std::size_t limit, Reads reads) {
    std::size_t used = 0;
    text.resize(std::max<std::size_t>(text.capacity(), 4096));
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= limit) break;
            text.resize(std::min(limit, text.size() * 4));
        }
        const auto got = ::pread(fd, text.data() + used, text.size() - used, static_cast<off_t>(used));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (reads == Reads::wholeRecord && used < text.size() && text[used - 1] == '\n') break;
    }
    text.resize(used);
    return true;
}

/// Up to `limit` bytes of a file under `dir` (or the whole path when `dir` is AT_FDCWD); none when it cannot be read.
std::optional<std::string> readFile(int dir, const char* path, std::size_t limit, Reads reads) {
    const int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    const bool read = readFrom(fd, text, limit, reads);
    ::close(fd);
    if (!read) return std::nullopt;
    return text;
}

/// The target of a symbolic link (up to 4096 bytes), or empty.
std::string readLink(int dir, const char* path) {
    char buffer[4096];
    const auto length = ::readlinkat(dir, path, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::int32_t> pidOf(const char* name) {
    std::int32_t pid = 0;
    const auto* end = name + std::char_traits<char>::length(name);
    const auto [rest, error] = std::from_chars(name, end, pid);
    if (error != std::errc() || rest != end || name == end) return std::nullopt;
    return pid;
}

class Directory {
public:
    explicit Directory(int fd) : fd_(fd) {}
    ~Directory() {
        if (fd_ >= 0) ::close(fd_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

Directory openDirectory(const std::filesystem::path& path) {
    return Directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

/// Calls `each` with the name of every entry of an open folder but "." and ".."; false when it cannot be listed.
/// The kernel's listing call straight into one buffer: no second descriptor and no stream.
template <typename F> bool forEachEntry(int folder, F each) {
    alignas(8) char buffer[16384];
    for (;;) {
        const auto got = ::getdents64(folder, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        for (std::size_t at = 0; at + offsetof(dirent64, d_name) < static_cast<std::size_t>(got);) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + offsetof(dirent64, d_reclen), sizeof length);
            if (length <= offsetof(dirent64, d_name) || at + length > static_cast<std::size_t>(got)) return false;
            const char* name = buffer + at + offsetof(dirent64, d_name);
            const auto size = ::strnlen(name, length - offsetof(dirent64, d_name));
            if (size < length - offsetof(dirent64, d_name) && name[0] != '.') each(name);
            at += length;
        }
    }
}

} // namespace

/// The files of one process for the length of a sample. Its stat and status stay open, so that the
/// confirmation reads them again without looking them up; an open file keeps naming the process it
/// was opened for, so a reread fails once that process is gone, even when its pid is used again.
struct DevWatchSampler::ProcessFiles {
    ProcessFiles(int procRoot, std::int32_t pid) : root(procRoot) {
        const auto [end, error] = std::to_chars(path, path + 16, pid);
        if (error != std::errc()) return;
        *end = '/';
        leaf = end + 1;
        ok = true;
    }
    ~ProcessFiles() {
        for (const int fd : {stat, status})
            if (fd >= 0) ::close(fd);
    }
    ProcessFiles(const ProcessFiles&) = delete;
    ProcessFiles& operator=(const ProcessFiles&) = delete;

    /// "<pid>/<name>", relative to the root.
    const char* at(const char* name) {
        const auto length = std::strlen(name);
        if (!ok || length >= static_cast<std::size_t>(path + sizeof path - leaf)) return "";
        std::memcpy(leaf, name, length + 1);
        return path;
    }
    /// The text of a file of the process, opened on first use and read from its start each time.
    const std::string* text(int& fd, const char* name, std::string& buffer) {
        if (fd < 0) fd = ::openat(root, at(name), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !readFrom(fd, buffer, statLimit, Reads::wholeRecord)) return nullptr;
        return &buffer;
    }

    int root;
    bool ok = false;
    char path[32] = {};
    char* leaf = path;
    int stat = -1;
    int status = -1;
    std::string statText;
    std::string statusText;
};

DevWatchSampler::Options::Options()
    : currentUserID(::getuid()), selfPID(::getpid()),
      uptime([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }),
      ticksPerSecond(::sysconf(_SC_CLK_TCK)) {
    if (auto self = readLink(AT_FDCWD, "/proc/self/exe"); !self.empty()) appExecutablePath = std::move(self);
}

DevWatchSampler::DevWatchSampler() : DevWatchSampler(Options()) {}

DevWatchSampler::DevWatchSampler(Options options)
    : options_(std::move(options)), policy_{options_.currentUserID, options_.selfPID, options_.appExecutablePath} {
    if (options_.ticksPerSecond <= 0) options_.ticksPerSecond = 100;
    if (const auto text = readFile(AT_FDCWD, (options_.procRoot / "stat").c_str(), statLimit, Reads::wholeRecord))
        bootTime_ = DevWatchProcText::parseBootTime(*text).value_or(0);
}

std::optional<std::vector<std::int32_t>> DevWatchSampler::processIDs() const {
    const auto root = openDirectory(options_.procRoot);
    if (!root) return std::nullopt;
    return processIDs(root.fd());
}

std::optional<std::vector<std::int32_t>> DevWatchSampler::processIDs(int root) const {
    std::vector<std::int32_t> pids;
    // A listing that fails part way gives the pids seen so far, as a stream of entries would.
    forEachEntry(root, [&](const char* name) {
        const auto pid = pidOf(name);
        if (!pid || *pid < 100 || pids.size() >= maximumProcesses) return;
        // The folder belongs to the process's user: others' processes are passed over unread.
        struct stat status {};
        if (::fstatat(root, name, &status, 0) != 0 || status.st_uid != options_.currentUserID) return;
        pids.push_back(*pid);
    });
    // /proc lists each pid once; a fixture folder does too.
    return pids;
}

std::optional<DevWatchSampler::Reading> DevWatchSampler::read(std::int32_t pid, bool applyPolicy) const {
    if (pid < 100) return std::nullopt;
    const auto root = openDirectory(options_.procRoot);
    if (!root) return std::nullopt;
    ProcessFiles files(root.fd(), pid);
    return read(files, pid, applyPolicy);
}

std::optional<DevWatchSampler::Reading> DevWatchSampler::read(ProcessFiles& files, std::int32_t pid,
                                                              bool applyPolicy) const {
    if (pid < 100 || !files.ok) return std::nullopt;
    const auto* statText = files.text(files.stat, "stat", files.statText);
    const auto* statusText = statText ? files.text(files.status, "status", files.statusText) : nullptr;
    if (!statText || !statusText) return std::nullopt;
    const auto stat = DevWatchProcText::parseStat(*statText);
    const auto users = DevWatchProcText::parseStatusUserIDs(*statusText);
    if (!stat || !users) return std::nullopt;
    if (users->effective != options_.currentUserID || users->real != options_.currentUserID) return std::nullopt;
    if (stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') return std::nullopt;

    DevWatchProcess process;
    process.executablePath = readLink(files.root, files.at("exe"));
    process.workingDirectory = readLink(files.root, files.at("cwd"));
    process.name = stat->comm;
    // The kernel keeps 15 bytes of the name; the executable's file name gives the rest when it
    // starts the same way ("clickhouse-serv" → "clickhouse-server").
    if (process.name.size() == 15 && !process.executablePath.empty()) {
        auto base = process.executablePath.substr(process.executablePath.rfind('/') + 1);
        if (base.ends_with(" (deleted)")) base.resize(base.size() - 10);
        if (base.starts_with(process.name)) process.name = base;
    }
    const auto tick = static_cast<std::uint64_t>(options_.ticksPerSecond);
    process.identity = {pid, users->real,
                        bootTime_ * 1'000'000ULL + stat->startTicks / tick * 1'000'000ULL +
                            stat->startTicks % tick * 1'000'000ULL / tick};
    const auto refusal = policy_.refusal(process);
    if (applyPolicy && refusal && *refusal != DevWatchSafetyRefusal::incompleteIdentity &&
        *refusal != DevWatchSafetyRefusal::selfProcess)
        return std::nullopt;
    std::optional<std::uint64_t> cpuTicks;
    if (stat->userTicks <= UINT64_MAX - stat->systemTicks) cpuTicks = stat->userTicks + stat->systemTicks;
    return Reading{std::move(process), cpuTicks, refusal, stat->kernelThread};
}

std::optional<DevWatchProcess> DevWatchSampler::process(std::int32_t pid) const {
    auto reading = read(pid);
    if (!reading) return std::nullopt;
    return std::move(reading->process);
}

std::optional<DevWatchProcess> DevWatchSampler::unfilteredProcess(std::int32_t pid) const {
    auto reading = read(pid, false);
    if (!reading) return std::nullopt;
    return std::move(reading->process);
}

std::unordered_map<std::uint64_t, std::uint16_t> DevWatchSampler::listeningSockets() const {
    std::unordered_map<std::uint64_t, std::uint16_t> sockets;
    // The kernel's socket diagnostics walk only the listening sockets; the text tables walk every
    // connection of the machine and cost milliseconds on a busy one. A fixture has only the tables.
    if (options_.procRoot == "/proc") {
        std::vector<DevWatchProcText::ListeningSocket> found;
        if (diagnosedListeners(AF_INET, found) && diagnosedListeners(AF_INET6, found)) {
            for (const auto& socket : found)
                sockets.emplace(socket.inode, socket.port);
            return sockets;
        }
    }
    for (const char* table : {"net/tcp", "net/tcp6"})
        if (const auto text =
                readFile(AT_FDCWD, (options_.procRoot / table).c_str(), socketTableLimit, Reads::untilEnd))
            for (const auto& socket : DevWatchProcText::parseListeningSockets(*text))
                sockets.emplace(socket.inode, socket.port);
    return sockets;
}

bool DevWatchSampler::diagnosedListeners(int family, std::vector<DevWatchProcText::ListeningSocket>& found) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1U << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return false;
    alignas(nlmsghdr) char buffer[32768];
    std::size_t total = 0;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const auto got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Only the kernel answers; the same bound as the text tables.
        total += static_cast<std::size_t>(got);
        if (got == 0 || sender.nl_pid != 0 || total > socketTableLimit) return false;
        switch (
            DevWatchProcText::parseSocketDiagnostics(std::string_view(buffer, static_cast<std::size_t>(got)), found)) {
        case DevWatchProcText::DiagnosticsReply::more: break;
        case DevWatchProcText::DiagnosticsReply::done: return true;
        case DevWatchProcText::DiagnosticsReply::failed: return false;
        }
    }
}

std::set<std::uint16_t> DevWatchSampler::portsOf(ProcessFiles& files,
                                                 const std::unordered_map<std::uint64_t, std::uint16_t>& sockets) {
    std::set<std::uint16_t> ports;
    if (sockets.empty() || !files.ok) return ports;
    const int fds = ::openat(files.root, files.at("fd"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return ports;
    forEachEntry(fds, [&](const char* name) {
        char link[64];
        const auto length = ::readlinkat(fds, name, link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return;
        const auto inode = DevWatchProcText::socketInode(std::string_view(link, static_cast<std::size_t>(length)));
        if (!inode) return;
        if (const auto found = sockets.find(*inode); found != sockets.end()) ports.insert(found->second);
    });
    ::close(fds);
    return ports;
}

std::set<std::uint16_t> DevWatchSampler::listeningPorts(std::int32_t pid) const {
    if (pid < 100) return {};
    const auto root = openDirectory(options_.procRoot);
    if (!root) return {};
    ProcessFiles files(root.fd(), pid);
    if (!read(files, pid, true)) return {};
    return portsOf(files, listeningSockets());
}

void DevWatchSampler::reset() {
    previousCPU_.clear();
    previousSystem_.reset();
}

std::vector<DevWatchSampler::Outcome>
DevWatchSampler::readAll(int root, const std::vector<std::int32_t>& pids,
                         const std::unordered_map<std::uint64_t, std::uint16_t>& sockets) const {
    std::vector<Outcome> outcomes(pids.size());
    // Each process is read, its descriptors walked and read again; the outcomes keep the pid list's order.
    const auto readOne = [&](std::size_t index) {
        Outcome& outcome = outcomes[index];
        ProcessFiles files(root, pids[index]);
        outcome.first = read(files, pids[index], true);
        if (!outcome.first || outcome.first->refusal == DevWatchSafetyRefusal::selfProcess) {
            outcome.first.reset();
            return;
        }
        if (!outcome.first->kernelThread) outcome.ports = portsOf(files, sockets);
        // The second reading makes sure the descriptors walked were this process's. Without ports there
        // is nothing it could vouch for: the CPU figure belongs to the first reading's moment either way,
        // and a process that changes identity is a new entry in the next sample.
        if (outcome.ports.empty()) {
            outcome.confirmed = true;
            return;
        }
        const auto confirmation = read(files, pids[index], true);
        outcome.confirmed = confirmation && confirmation->process == outcome.first->process;
    };
    for (std::size_t index = 0; index < pids.size(); ++index)
        readOne(index);
    return outcomes;
}

DevWatchSnapshot DevWatchSampler::sample() {
    DevWatchSnapshot snapshot;
    snapshot.sampledAt = options_.uptime();
    const auto root = openDirectory(options_.procRoot);
    const auto pids = root ? processIDs(root.fd()) : std::nullopt;
    snapshot.enumerationSucceeded = pids.has_value();
    decltype(previousCPU_) readings;
    const auto sockets = pids ? listeningSockets() : std::unordered_map<std::uint64_t, std::uint16_t>{};
    const double nanosecondsPerTick = 1e9 / static_cast<double>(options_.ticksPerSecond);

    const auto outcomes = pids ? readAll(root.fd(), *pids, sockets) : std::vector<Outcome>{};
    for (const auto& outcome : outcomes) {
        if (!outcome.first) continue;
        const auto& process = outcome.first->process;
        std::optional<DevWatchProcessUsage> usage;
        if (outcome.first->cpuTicks) {
            const double nanoseconds = static_cast<double>(*outcome.first->cpuTicks) * nanosecondsPerTick;
            if (std::isfinite(nanoseconds) && nanoseconds < 18446744073709551616.0) {
                const DevWatchCPUSample reading{process.identity, static_cast<std::uint64_t>(nanoseconds),
                                                snapshot.sampledAt};
                if (const auto before = previousCPU_.find(process.identity); before != previousCPU_.end())
                    if (const auto percent = DevWatchCPUCalculator::percent(before->second, reading))
                        usage = DevWatchProcessUsage{process, *percent};
                readings.insert_or_assign(process.identity, reading);
            }
        }
        // A pid reused or a process changed during the sample gives nothing at all.
        if (!outcome.confirmed) {
            readings.erase(process.identity);
            continue;
        }
        if (usage) snapshot.usages.push_back(std::move(*usage));
        for (const auto port : outcome.ports)
            snapshot.listeners.push_back({process, port});
    }
    previousCPU_ = std::move(readings);

    std::optional<DevWatchSystemCPUSample> system;
    if (const auto text = readFile(AT_FDCWD, (options_.procRoot / "stat").c_str(), statLimit, Reads::wholeRecord))
        system = DevWatchProcText::parseSystemTicks(*text);
    if (previousSystem_ && system)
        snapshot.systemCPUPercent = DevWatchCPUCalculator::systemPercent(*previousSystem_, *system);
    previousSystem_ = system;

    std::stable_sort(snapshot.usages.begin(), snapshot.usages.end(),
                     [](const auto& a, const auto& b) { return a.cpuPercent > b.cpuPercent; });
    std::stable_sort(snapshot.listeners.begin(), snapshot.listeners.end(), [](const auto& a, const auto& b) {
        return a.port != b.port ? a.port < b.port : a.process.identity.pid < b.process.identity.pid;
    });
    return snapshot;
}

} // namespace quillabode
