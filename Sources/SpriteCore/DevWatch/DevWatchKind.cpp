/*
 * Sorts a process into a kind from its name and executable path, and builds a localhost link for
 * kinds and ports that are likely to speak HTTP. The tests run in a fixed order and the first
 * match wins: runtime table, database table, ".app" folder in the path, installed-application
 * lookup, system folder, and plain tool when nothing matched. The link depends on the same
 * classification, so a process taken for a database, an application helper or a system service
 * gets none.
 */
#include "DevWatch/DevWatchKind.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace quillabode {

namespace {

// Matched against the whole lowercased name, so entries must be lowercase, and "node-helper" does
// not match "node". The declared size must equal the number of entries: a larger one would leave
// empty views at the end, which would match an empty name or path.
constexpr std::array<std::string_view, 40> runtimes{
    "node",    "bun",      "deno",      "python", "python3",  "ruby",  "puma",   "unicorn",     "rails",    "php",
    "php-fpm", "go",       "java",      "kotlin", "dotnet",   "cargo", "rustc",  "elixir",      "beam.smp", "erl",
    "uvicorn", "gunicorn", "hypercorn", "flask",  "django",   "vite",  "next",   "next-server", "astro",    "nuxt",
    "webpack", "esbuild",  "parcel",    "turbo",  "wrangler", "hugo",  "jekyll", "caddy",       "nginx",    "httpd"};

constexpr std::array<std::string_view, 22> databases{"postgres",
                                                     "postmaster",
                                                     "mysqld",
                                                     "mariadbd",
                                                     "mongod",
                                                     "mongos",
                                                     "redis-server",
                                                     "valkey-server",
                                                     "memcached",
                                                     "clickhouse",
                                                     "clickhouse-server",
                                                     "cockroach",
                                                     "influxd",
                                                     "elasticsearch",
                                                     "opensearch",
                                                     "meilisearch",
                                                     "typesense-server",
                                                     "minio",
                                                     "rabbitmq-server",
                                                     "nats-server",
                                                     "surreal",
                                                     "etcd"};

// The macOS system areas, then the init system's folders on Linux.
constexpr std::array<std::string_view, 6> systemPrefixes{"/System/",        "/usr/libexec/",     "/usr/sbin/",
                                                         "/Library/Apple/", "/usr/lib/systemd/", "/lib/systemd/"};

// Database and cache protocols, not HTTP.
constexpr std::array<std::uint16_t, 12> nonHTTPPorts{5432,  5433, 3306, 33060, 27017, 27018,
                                                     27019, 6379, 6380, 11211, 9042,  26257};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// Gives "node" for "/opt/bin/Node", the whole text when there is no slash, and an empty string for
// a path that ends in one.
std::string lastComponentLowercased(const std::string& path) {
    if (path.empty()) return {};
    const auto slash = path.rfind('/');
    return UnicodeText::lowercased(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

DevWatchKind DevWatchKind::classify(const DevWatchProcess& process, const DevWatchDesktopApps* apps) {
    // Either of the two can identify the process: one named "server" that runs from
    // "/usr/bin/python3.12" is still recognised through its path.
    const auto n = UnicodeText::lowercased(process.name);
    const auto e = lastComponentLowercased(process.executablePath);
    // The prefix test takes versioned interpreters such as "python3.12", which the exact match on
    // "python3" misses. As this comes before the bundle test, a "node" inside an ".app" folder is
    // a development server, not an application helper.
    if (contains(runtimes, n) || contains(runtimes, e) || n.starts_with("python3.") || e.starts_with("python3."))
        return of(Case::devServer);
    if (contains(databases, n) || contains(databases, e)) return of(Case::database);
    if (auto app = appBundle(process.executablePath)) return appHelper(std::move(*app));
    if (apps && !process.executablePath.empty())
        if (auto app = apps->appName(process.executablePath)) return appHelper(std::move(*app));
    // Reached only by names in neither table: "/usr/sbin/nginx" has already been returned as a
    // development server.
    for (auto prefix : systemPrefixes)
        if (process.executablePath.starts_with(prefix)) return of(Case::system);
    return of(Case::tool);
}

std::optional<std::string> DevWatchKind::appBundle(std::string_view executablePath) {
    std::size_t start = 0;
    while (start <= executablePath.size()) {
        const auto end = std::min(executablePath.find('/', start), executablePath.size());
        const auto part = executablePath.substr(start, end - start);
        start = end + 1;
        // Parts are visited from left to right, so "/Applications/Foo.app/Contents/Bar.app/x"
        // gives "Foo". The length test keeps a folder named just ".app" from giving an empty name.
        if (part.size() > 4 && part.ends_with(".app")) return std::string(part.substr(0, part.size() - 4));
    }
    return std::nullopt;
}

std::optional<std::string> DevWatchKind::httpURL(const DevWatchListener& listener, const DevWatchDesktopApps* apps) {
    const auto kind = classify(listener.process, apps).kind;
    if (kind != Case::devServer && kind != Case::tool) return std::nullopt;
    if (listener.port == 0 || std::find(nonHTTPPorts.begin(), nonHTTPPorts.end(), listener.port) != nonHTTPPorts.end())
        return std::nullopt;
    return "http://localhost:" + std::to_string(listener.port);
}

} // namespace quillabode
