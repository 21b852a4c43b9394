/*
 * Runs the client against a scripted engine on a Unix socket inside a temporary home, and checks
 * which socket it picks, what it lists and which requests a stop sends. The engine keeps its
 * answers in plain fields that its handler reads anew for each request, so a test can change them
 * between calls on the same client. The recorded request lines then show what was sent and in what
 * order. That matters most for a stop, where version, listing and confirmation must all pass
 * before the POST.
 */
#include "DevWatch/DevWatchDockerClient.hpp"
#include "DevWatch/DevWatchHTTP.hpp"

#include "TestSupport.hpp"
#include "UnixSocketStandIn.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace quillabode;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::UnixSocketStandIn;
using Case = DevWatchDockerFailure::Case;
namespace fs = std::filesystem;

namespace {

// Both ids are 64 lowercase hex digits, the form the client accepts. This one also sorts before
// dbID, so a listing that puts "db" first must have been sorted by name and not by id.
const std::string webID = "1f3c0a6b9d2e4f5a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a";
const std::string dbID = "aa11bb22cc33dd44ee55ff6677889900aa11bb22cc33dd44ee55ff6677889900";

/// A listing in the shape podman's Docker-compatible service gives, with both containers running.
std::string podmanListing(const std::string& web = webID, int webPort = 8080) {
    // Only PublicPort follows webPort; PrivatePort stays 8080. A changed port therefore alters
    // just the published port that the client compares. The second entry has empty Ports and null
    // Labels, to cover a container without either.
    return R"([{"Id":")" + web +
           R"(","Names":["/web"],"Image":"localhost/busybox:latest",)"
           R"("ImageID":"1c1d2e3f","Command":"httpd -f -p 8080","Created":1765760000,)"
           R"("Ports":[{"IP":"127.0.0.1","PrivatePort":8080,"PublicPort":)" +
           std::to_string(webPort) +
           R"(,"Type":"tcp"}],)"
           R"("Labels":{"com.docker.compose.project.working_dir":"/home/ann/shop"},"State":"running",)"
           R"("Status":"Up 5 seconds","NetworkSettings":{"Networks":{}},"Mounts":[],"Pod":"","IsInfra":false},)"
           R"({"Id":")" +
           dbID +
           R"(","Names":["/db"],"Image":"localhost/busybox:latest","ImageID":"1c1d2e3f",)"
           R"("Command":"sleep 600","Created":1765760001,"Ports":[],"Labels":null,"State":"running",)"
           R"("Status":"Up 4 seconds","NetworkSettings":{"Networks":{}},"Mounts":[]}])";
}

/// A stand-in engine that answers the three requests the client makes and records what it got.
struct Engine {
    // The defaults describe an engine on which a stop succeeds: API 1.43, a listing that matches
    // web(), and 204 for the stop. A test changes just the field it is about.
    int listStatus = 200;
    std::string list = podmanListing();
    int versionStatus = 200;
    std::string apiVersion = "1.43";
    int stopStatus = 204;
    std::unique_ptr<UnixSocketStandIn> server;

    // The handler captures this object's address, so an Engine must stay where it is once it
    // listens. The parent folder is made first because a socket cannot be bound in a folder that
    // does not exist.
    void listen(const fs::path& path) {
        fs::create_directories(path.parent_path());
        server = std::make_unique<UnixSocketStandIn>(path, [this](const std::string& request) {
            const std::string line = request.substr(0, request.find("\r\n"));
            // The whole request line is compared, so a different query or HTTP version falls
            // through to the 404 below.
            if (line == "GET /containers/json?all=false HTTP/1.1") return UnixSocketStandIn::http(listStatus, list);
            if (line == "GET /version HTTP/1.1")
                return UnixSocketStandIn::http(versionStatus,
                                               R"({"Version":"4.3.1","ApiVersion":")" + apiVersion + R"("})");
            if (line.starts_with("POST /containers/")) return UnixSocketStandIn::http(stopStatus, "");
            return UnixSocketStandIn::http(404, R"({"message":"page not found"})");
        });
    }
    // Cuts each recorded request at its first line break and keeps the order of arrival. It needs
    // listen() to have been called, since it reads through the server pointer.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& request : server->requests())
            result.push_back(request.substr(0, request.find("\r\n")));
        return result;
    }
};

// The record that the first entry of podmanListing() decodes to, with the leading slash of the
// name removed. Passed to stop(), it stands for the container the user saw earlier.
DevWatchDockerContainer web(int port = 8080) {
    return {webID, "web", "localhost/busybox:latest", {static_cast<std::uint16_t>(port)}, "/home/ann/shop"};
}

// An empty result means the body returned normally. Exceptions of other types, such as
// DevWatchHTTPFailure, are not caught here and fail the test.
std::optional<DevWatchDockerFailure> failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const DevWatchDockerFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Names the container by its full id, so a new container that took over the name could not be hit.
// The comparison is exact, which also fixes the order of the query parameters.
const std::string stopLine = "POST /containers/" + webID + "/stop?t=-1&signal=SIGTERM HTTP/1.1";

} // namespace

// Guards the test environment: a run started by root must have switched user before the first
// test, or the socket tests would not run as the ordinary user they assume.
TEST(DevWatchDockerClient, RunsAsAnOrdinaryUser) { EXPECT_NE(::getuid(), 0u); }

TEST(DevWatchDockerClient, FindsTheUsersOwnEngineSocket) {
    TemporaryFolder home;
    const std::string runtime = (home / "run").string();
    // Built before any socket exists and kept throughout, so the later checks also show that the
    // client looks for sockets at each call and does not remember the first result.
    const DevWatchDockerClient client(home.path().string(), runtime);
    EXPECT_FALSE(client.available()) << "no socket at all";
    EXPECT_EQ(failureOf([&] { client.containers(); })->kind(), Case::unavailable);

    Engine podman;
    podman.listen(home / "run/podman/podman.sock");
    EXPECT_EQ(client.socketPath(), runtime + "/podman/podman.sock");
    EXPECT_EQ(client.containers().size(), 2u);

    Engine docker;
    docker.listen(home / ".docker/run/docker.sock");
    EXPECT_EQ(client.socketPath(), home.path().string() + "/.docker/run/docker.sock") << "the first candidate wins";
}

TEST(DevWatchDockerClient, SocketsOutsideThePolicyAreUnavailable) {
    TemporaryFolder home;
    const DevWatchDockerClient client(home.path().string(), "");
    Engine elsewhere;
    elsewhere.listen(home / "elsewhere/docker.sock");
    EXPECT_FALSE(client.available()) << "a socket elsewhere than the engine paths";
    fs::create_directories(home / ".docker/run");
    // The link sits at an accepted path and leads to a live engine. Following it would work, so
    // the empty request list below proves that the client refused it before sending anything.
    fs::create_symlink(home / "elsewhere/docker.sock", home / ".docker/run/docker.sock");
    EXPECT_FALSE(client.available()) << "a link to a real socket";
    EXPECT_EQ(failureOf([&] { client.containers(); })->kind(), Case::unavailable);
    EXPECT_EQ(failureOf([&] { client.stop(web(), [] { return true; }); })->kind(), Case::unavailable);
    EXPECT_TRUE(elsewhere.server->requests().empty());

    // The socket created next has the same place under the home as in the test above, but an empty
    // runtime folder gives the client no reason to look there.
    const DevWatchDockerClient noRuntime(home.path().string(), "");
    Engine podman;
    podman.listen(home / "run/podman/podman.sock");
    EXPECT_FALSE(noRuntime.available()) << "the runtime folder's sockets need $XDG_RUNTIME_DIR";
}

TEST(DevWatchDockerClient, ListsCleanSortedRecordsOrTheEnginesStatus) {
    TemporaryFolder home;
    Engine engine;
    engine.listen(home / ".docker/run/docker.sock");
    const DevWatchDockerClient client(home.path().string());
    const auto containers = client.containers();
    ASSERT_EQ(containers.size(), 2u);
    // The engine lists "web" first, so this order comes from sorting by name. Null labels give no
    // project folder.
    EXPECT_EQ(containers[0], (DevWatchDockerContainer{dbID, "db", "localhost/busybox:latest", {}, std::nullopt}));
    EXPECT_EQ(containers[1], web());
    EXPECT_EQ(engine.lines(), (std::vector<std::string>{"GET /containers/json?all=false HTTP/1.1"}));

    // The error body is an object, not a listing. The status has to be checked before decoding, or
    // the caller would get a decoding error in place of the 500.
    engine.listStatus = 500;
    engine.list = R"({"message":"boom"})";
    const auto failure = failureOf([&] { client.containers(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, DevWatchDockerFailure::status(500));
}

TEST(DevWatchDockerClient, StopsAfterCheckingVersionAndAFreshListing) {
    TemporaryFolder home;
    Engine engine;
    engine.listen(home / ".docker/run/docker.sock");
    const DevWatchDockerClient client(home.path().string());
    // Docker answers 304 when the container is already stopped, which is as good a result as 204,
    // so neither may throw.
    for (const int status : {204, 304}) {
        SCOPED_TRACE(status);
        engine.stopStatus = status;
        int asked = 0;
        client.stop(web(), [&] {
            ++asked;
            return true;
        });
        EXPECT_EQ(asked, 1);
    }
    // The second stop repeats both checks, so no version or listing is reused from the first. The
    // POST comes last each time.
    EXPECT_EQ(engine.lines(),
              (std::vector<std::string>{"GET /version HTTP/1.1", "GET /containers/json?all=false HTTP/1.1", stopLine,
                                        "GET /version HTTP/1.1", "GET /containers/json?all=false HTTP/1.1", stopLine}));
    engine.stopStatus = 404;
    const auto failure = failureOf([&] { client.stop(web(), [] { return true; }); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, DevWatchDockerFailure::status(404));
}

TEST(DevWatchDockerClient, NothingIsStoppedUnlessEverythingStillHolds) {
    TemporaryFolder home;
    Engine engine;
    engine.listen(home / ".docker/run/docker.sock");
    const DevWatchDockerClient client(home.path().string());
    // The change is applied to a freshly reset engine, and answer is what the confirmation
    // callback returns. The final field tells whether the stop should get as far as asking.
    struct Row {
        const char* name;
        std::function<void(Engine&)> change;
        bool answer;
        Case expected;
        bool asked;
    };
    // The first five rows fail before the confirmation, so the user is not asked about a stop that
    // cannot happen. For example, a listing with port 8081 no longer matches web(), which has
    // 8080. In the last row the engine's answers all match and the refusal alone prevents the
    // stop.
    const std::vector<Row> rows = {
        {"API 1.41", [](Engine& e) { e.apiVersion = "1.41"; }, true, Case::unsupportedAPI, false},
        {"version not answered", [](Engine& e) { e.versionStatus = 500; }, true, Case::unsupportedAPI, false},
        {"recreated under the same name", [](Engine& e) { e.list = podmanListing(std::string(64, 'c')); }, true,
         Case::changedContainer, false},
        {"ports changed", [](Engine& e) { e.list = podmanListing(webID, 8081); }, true, Case::changedContainer, false},
        {"gone", [](Engine& e) { e.list = "[]"; }, true, Case::changedContainer, false},
        {"confirmation no longer current", [](Engine&) {}, false, Case::changedContainer, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the answers back to their defaults so that rows don't affect each other, but keeps
        // the running server. Assigning into the same object keeps the address held by the handler
        // valid.
        engine = Engine{.server = std::move(engine.server)};
        row.change(engine);
        bool asked = false;
        const auto failure = failureOf([&] {
            client.stop(web(), [&] {
                asked = true;
                return row.answer;
            });
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), row.expected);
        EXPECT_EQ(asked, row.asked);
        // The server outlives the rows, so this looks at the requests of the earlier rows as well.
        for (const auto& line : engine.lines())
            EXPECT_FALSE(line.starts_with("POST")) << "no stop may reach the engine";
    }

    // An id that could not be a container's never reaches a request.
    const std::size_t before = engine.lines().size();
    // After the last row the engine is back at its defaults and would allow a stop, so the id is
    // the one thing wrong here. The unchanged request count shows that the refusal comes even
    // before the version is asked for.
    auto unsafe = web();
    unsafe.id = "web/../../version";
    EXPECT_EQ(failureOf([&] { client.stop(unsafe, [] { return true; }); })->kind(), Case::unavailable);
    EXPECT_EQ(engine.lines().size(), before);
}

TEST(DevWatchDockerClient, TransportFailuresPassThrough) {
    TemporaryFolder home;
    fs::create_directories(home / ".docker/run");
    UnixSocketStandIn silent(home / ".docker/run/docker.sock", [](const std::string&) {
        return UnixSocketStandIn::Reply{"", UnixSocketStandIn::Reply::Then::silent};
    });
    const DevWatchDockerClient client(home.path().string());
    // The transport's own exception type must arrive unchanged, so callers of the client have to
    // handle it besides DevWatchDockerFailure. A plain try is used because failureOf() does not
    // catch it.
    try {
        client.containers();
        FAIL() << "a silent engine cannot answer";
    } catch (const DevWatchHTTPFailure& failure) {
        EXPECT_EQ(failure.kind(), DevWatchHTTPFailure::Case::timeout);
    }
}
