// The client against a real engine: Podman's Docker-compatible service on the user's runtime socket.
// Containers can be created on this kind of machine but not started, so the listing and version are
// Podman's real answers and the created container is what the listing must leave out.

#include "DevWatch/DevWatchDockerClient.hpp"
#include "DevWatch/DevWatchHTTP.hpp"
#include "Foundation/ProcessRunner.hpp"

#include "TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> programInPath(const std::string& name) {
    for (const auto* folder : {"/usr/bin", "/bin", "/usr/sbin", "/usr/local/bin"})
        if (::access((fs::path(folder) / name).c_str(), X_OK) == 0) return fs::path(folder) / name;
    return std::nullopt;
}

/// Runs a request again while it times out: a loaded machine may keep the service from answering within
/// the client's two seconds, for minutes when every core is busy. Any other outcome is the result.
template <typename Call> auto patiently(Call call) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        try {
            return call();
        } catch (const DevWatchHTTPFailure& failure) {
            if (failure.kind() != DevWatchHTTPFailure::Case::timeout || std::chrono::steady_clock::now() > deadline)
                throw;
        }
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

/// Podman run in a private home and runtime folder, with no session bus and no systemd.
class Podman {
public:
    explicit Podman(const fs::path& root) : home_(root / "home"), runtime_(root / "run") {
        fs::create_directories(home_);
        fs::create_directories(runtime_ / "podman");
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~Podman() {
        stopService();
        stopPauseProcess();
    }

    const fs::path& home() const { return home_; }
    const fs::path& runtime() const { return runtime_; }
    fs::path socket() const { return runtime_ / "podman/podman.sock"; }

    ProcessResult run(std::vector<std::string> arguments, double timeout = 120) const {
        ProcessRequest request;
        request.executable = *programInPath("podman");
        request.arguments = {"--storage-driver", "vfs", "--cgroup-manager", "cgroupfs", "--events-backend", "file"};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.environment = environment();
        request.timeout = timeout;
        request.captureError = true;
        return ProcessRunner::run(request);
    }

    void startService() {
        service_ = std::thread([this] {
            ProcessRequest request;
            request.executable = *programInPath("podman");
            request.arguments = {"--storage-driver", "vfs",
                                 "--cgroup-manager", "cgroupfs",
                                 "--events-backend", "file",
                                 "system",           "service",
                                 "--time=0",         "unix://" + socket().string()};
            request.environment = environment();
            request.timeout = 600;
            request.captureError = true;
            request.cancellation = &cancellation_;
            serviceResult_ = ProcessRunner::run(request);
        });
    }
    std::string serviceErrors() {
        stopService();
        return serviceResult_.errorOutput;
    }

private:
    std::vector<std::string> environment() const {
        // No session bus address that could start one, and the folders of this test only.
        return {"HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + runtime_.string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime_ / "no-bus").string(), "LANG=C.UTF-8"};
    }
    void stopService() {
        if (!service_.joinable()) return;
        cancellation_.cancel();
        service_.join();
    }
    /// Rootless Podman keeps a pause process that holds its user namespace; it is ours and goes with the test.
    void stopPauseProcess() {
        const auto text = quillabode::testing::readText(runtime_ / "libpod/tmp/pause.pid");
        const int pid = std::atoi(text.c_str());
        if (pid <= 1) return;
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0) return;
        struct stat status {};
        const bool ours = ::stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0 && status.st_uid == ::getuid();
        if (ours) ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        ::close(handle);
    }

    fs::path home_;
    fs::path runtime_;
    ProcessCancellation cancellation_;
    std::thread service_;
    ProcessResult serviceResult_;
};

} // namespace

TEST(DevWatchDockerPodman, RealListingAndVersion) {
    if (!programInPath("podman")) GTEST_SKIP() << "podman is not installed";
    const auto busybox = programInPath("busybox");
    if (!busybox) GTEST_SKIP() << "busybox is not installed";
    TemporaryFolder root;
    Podman podman(root.path());

    // An image made offline: a tarball holding only busybox.
    fs::create_directories(root / "image/bin");
    fs::copy_file(*busybox, root / "image/bin/busybox");
    ProcessRequest tar;
    tar.executable = "tar";
    tar.searchPath = true;
    // Owned by root inside: the only user a namespace without subordinate ids can map.
    tar.arguments = {"--owner=0",
                     "--group=0",
                     "--numeric-owner",
                     "-C",
                     (root / "image").string(),
                     "-cf",
                     (root / "busybox.tar").string(),
                     "bin"};
    ASSERT_TRUE(ProcessRunner::run(tar).succeeded());
    const auto imported = podman.run({"import", (root / "busybox.tar").string(), "localhost/quillabode-busybox"});
    if (!imported.succeeded()) GTEST_SKIP() << "podman cannot run here: " << imported.errorOutput;
    const auto created = podman.run({"create", "--name", "web", "-p", "127.0.0.1:18080:8080", "--label",
                                     "com.docker.compose.project.working_dir=/home/ann/shop",
                                     "localhost/quillabode-busybox", "/bin/busybox", "httpd", "-f", "-p", "8080"});
    if (!created.succeeded()) GTEST_SKIP() << "podman cannot create a container here: " << created.errorOutput;
    const std::string id = trimmed(created.output);

    podman.startService();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    struct stat status {};
    while (::lstat(podman.socket().c_str(), &status) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!S_ISSOCK(status.st_mode)) GTEST_SKIP() << "podman's service did not start: " << podman.serviceErrors();
    // The socket is there before the service answers on it.
    bool answering = false;
    while (!answering && std::chrono::steady_clock::now() < deadline) {
        try {
            answering = unixHTTPRequest(podman.socket().string(), "GET", "/_ping", 10, 1 << 20).status == 200;
        } catch (const DevWatchHTTPFailure&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!answering) GTEST_SKIP() << "podman's service does not answer: " << podman.serviceErrors();

    const DevWatchDockerClient client(podman.home().string(), podman.runtime().string());
    ASSERT_EQ(client.socketPath(), podman.socket().string());
    // Only running containers are asked for; the created one is not.
    EXPECT_TRUE(patiently([&] { return client.containers(); }).empty());

    const auto all = patiently(
        [&] { return unixHTTPRequest(podman.socket().string(), "GET", "/containers/json?all=true", 2, 1 << 20); });
    ASSERT_EQ(all.status, 200);
    EXPECT_TRUE(DevWatchDockerClient::decodeContainers(all.body).empty()) << "a created container is not running";
    std::string running = all.body;
    const std::string created_ = R"("State":"created")";
    ASSERT_NE(running.find(created_), std::string::npos) << all.body;
    running.replace(running.find(created_), created_.size(), R"("State":"running")");
    const DevWatchDockerContainer web{id, "web", "localhost/quillabode-busybox:latest", {18080}, "/home/ann/shop"};
    EXPECT_EQ(DevWatchDockerClient::decodeContainers(running), (std::vector<DevWatchDockerContainer>{web}));

    // Podman works out its version answer with child processes, which can take seconds on a loaded
    // machine: asked here with the longest timeout the client allows. Debian's Podman speaks API 1.41,
    // below what a stop with SIGTERM needs.
    const auto version =
        patiently([&] { return unixHTTPRequest(podman.socket().string(), "GET", "/version", 10, 1 << 20); });
    ASSERT_EQ(version.status, 200);
    const auto apiVersion = DevWatchDockerClient::decodeAPIVersion(version.body);
    EXPECT_FALSE(apiVersion.empty());
    if (apiVersion == "1.41") {
        EXPECT_FALSE(DevWatchDockerClient::supportsTermStop(apiVersion));
    }
}
