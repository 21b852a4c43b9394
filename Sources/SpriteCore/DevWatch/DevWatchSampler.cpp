#include "DevWatch/DevWatchSampler.hpp"

#include "DevWatch/DevWatchProcText.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

namespace {

// Bounds on what the kernel hands us: a stat or status file is a few KiB; the socket tables grow
// with the machine's connections (about 150 bytes a socket).
constexpr std::size_t statLimit = 64 * 1024;
constexpr std::size_t socketTableLimit = 64 * 1024 * 1024;
constexpr std::size_t maximumProcesses = 4'000'000;

/// Up to `limit` bytes of a file under `dir` (or the whole path when `dir` is AT_FDCWD); none when it cannot be read.
std::optional<std::string> readFile(int dir, const char* path, std::size_t limit) {
    const int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    std::size_t used = 0;
    text.resize(4096);
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= limit) break;
            text.resize(std::min(limit, text.size() * 4));
        }
        const auto got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(used);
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

/// A listing of an open folder on a descriptor of its own; null when it cannot be made.
DIR* listingOf(const Directory& directory) {
    const int copy = ::fcntl(directory.fd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    DIR* listing = ::fdopendir(copy);
    if (!listing) ::close(copy);
    return listing;
}

} // namespace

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
    if (const auto text = readFile(AT_FDCWD, (options_.procRoot / "stat").c_str(), statLimit))
        bootTime_ = DevWatchProcText::parseBootTime(*text).value_or(0);
}

std::optional<std::vector<std::int32_t>> DevWatchSampler::processIDs() const {
    const auto root = openDirectory(options_.procRoot);
    if (!root) return std::nullopt;
    DIR* listing = listingOf(root);
    if (!listing) return std::nullopt;
    std::vector<std::int32_t> pids;
    while (const dirent* entry = ::readdir(listing)) {
        const auto pid = pidOf(entry->d_name);
        if (!pid || *pid < 100) continue;
        // The folder belongs to the process's user: others' processes are passed over unread.
        struct stat status {};
        if (::fstatat(root.fd(), entry->d_name, &status, 0) != 0 || status.st_uid != options_.currentUserID) continue;
        pids.push_back(*pid);
        if (pids.size() >= maximumProcesses) break;
    }
    ::closedir(listing);
    // /proc lists each pid once; a fixture folder does too.
    return pids;
}

std::optional<DevWatchSampler::Reading> DevWatchSampler::read(std::int32_t pid, bool applyPolicy) const {
    if (pid < 100) return std::nullopt;
    const auto folder = openDirectory(options_.procRoot / std::to_string(pid));
    if (!folder) return std::nullopt;
    const auto statText = readFile(folder.fd(), "stat", statLimit);
    const auto statusText = readFile(folder.fd(), "status", statLimit);
    if (!statText || !statusText) return std::nullopt;
    const auto stat = DevWatchProcText::parseStat(*statText);
    const auto users = DevWatchProcText::parseStatusUserIDs(*statusText);
    if (!stat || !users) return std::nullopt;
    if (users->effective != options_.currentUserID || users->real != options_.currentUserID) return std::nullopt;
    if (stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') return std::nullopt;

    DevWatchProcess process;
    process.executablePath = readLink(folder.fd(), "exe");
    process.workingDirectory = readLink(folder.fd(), "cwd");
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
    return Reading{std::move(process), cpuTicks};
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
    for (const char* table : {"net/tcp", "net/tcp6"})
        if (const auto text = readFile(AT_FDCWD, (options_.procRoot / table).c_str(), socketTableLimit))
            for (const auto& socket : DevWatchProcText::parseListeningSockets(*text))
                sockets.emplace(socket.inode, socket.port);
    return sockets;
}

std::set<std::uint16_t>
DevWatchSampler::portsOf(std::int32_t pid, const std::unordered_map<std::uint64_t, std::uint16_t>& sockets) const {
    std::set<std::uint16_t> ports;
    if (sockets.empty()) return ports;
    const auto fds = openDirectory(options_.procRoot / std::to_string(pid) / "fd");
    if (!fds) return ports;
    DIR* listing = listingOf(fds);
    if (!listing) return ports;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        char link[64];
        const auto length = ::readlinkat(fds.fd(), entry->d_name, link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) continue;
        const auto inode = DevWatchProcText::socketInode(std::string_view(link, static_cast<std::size_t>(length)));
        if (!inode) continue;
        if (const auto found = sockets.find(*inode); found != sockets.end()) ports.insert(found->second);
    }
    ::closedir(listing);
    return ports;
}

std::set<std::uint16_t> DevWatchSampler::listeningPorts(std::int32_t pid) const {
    if (!process(pid)) return {};
    return portsOf(pid, listeningSockets());
}

void DevWatchSampler::reset() {
    previousCPU_.clear();
    previousSystem_.reset();
}

DevWatchSnapshot DevWatchSampler::sample() {
    DevWatchSnapshot snapshot;
    snapshot.sampledAt = options_.uptime();
    const auto pids = processIDs();
    snapshot.enumerationSucceeded = pids.has_value();
    decltype(previousCPU_) readings;
    const auto sockets = pids ? listeningSockets() : std::unordered_map<std::uint64_t, std::uint16_t>{};
    const double nanosecondsPerTick = 1e9 / static_cast<double>(options_.ticksPerSecond);

    for (const auto pid : pids.value_or(std::vector<std::int32_t>{})) {
        const auto first = read(pid);
        if (!first) continue;
        const auto& process = first->process;
        if (policy_.refusal(process) == DevWatchSafetyRefusal::selfProcess) continue;

        std::optional<DevWatchProcessUsage> usage;
        if (first->cpuTicks) {
            const double nanoseconds = static_cast<double>(*first->cpuTicks) * nanosecondsPerTick;
            if (std::isfinite(nanoseconds) && nanoseconds < 18446744073709551616.0) {
                const DevWatchCPUSample reading{process.identity, static_cast<std::uint64_t>(nanoseconds),
                                                snapshot.sampledAt};
                if (const auto before = previousCPU_.find(process.identity); before != previousCPU_.end())
                    if (const auto percent = DevWatchCPUCalculator::percent(before->second, reading))
                        usage = DevWatchProcessUsage{process, *percent};
                readings.insert_or_assign(process.identity, reading);
            }
        }
        const auto ports = portsOf(pid, sockets);

        // Read again: a pid reused or a process changed during the sample gives nothing at all.
        const auto confirmation = read(pid);
        if (!confirmation || !(confirmation->process == process)) {
            readings.erase(process.identity);
            continue;
        }
        if (usage) snapshot.usages.push_back(std::move(*usage));
        for (const auto port : ports)
            snapshot.listeners.push_back({process, port});
    }
    previousCPU_ = std::move(readings);

    std::optional<DevWatchSystemCPUSample> system;
    if (const auto text = readFile(AT_FDCWD, (options_.procRoot / "stat").c_str(), statLimit))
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
