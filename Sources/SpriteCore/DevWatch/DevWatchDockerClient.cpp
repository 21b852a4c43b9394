/*
 * Lists running Docker containers and stops one of them over the engine's local Unix socket. A
 * socket is chosen from the candidate paths by policy, requests go through it as HTTP, and the
 * JSON answers are decoded strictly before being reduced to cleaned, sorted records. Stopping
 * takes several requests in a fixed order: the API version, a fresh listing, then the stop itself.
 * Failures reach the caller as exceptions, of one type for unexpected JSON and another for
 * refusals such as a wrong status.
 */
#include "DevWatch/DevWatchDockerClient.hpp"

#include "DevWatch/DevWatchHTTP.hpp"
#include "Foundation/ControlOrFormat.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

namespace {

constexpr double requestTimeout = 2;
constexpr std::int64_t maxAnswerBytes = 1'048'576;
constexpr std::size_t maxEntries = 2000;
constexpr std::size_t maxCleanScalars = 4096;

[[noreturn]] void refuse(const std::string& why) { throw DevWatchDockerDecodingError(why); }

std::string requiredString(const Json& object, const char* key, const std::string& where) {
    const Json* value = json_read::member(object, key);
    if (!value || !value->is_string()) refuse(where + ": \"" + key + "\" is missing or not a string");
    return value->get<std::string>();
}

/// A member that may be absent or null; any other type than `wanted` refuses the answer.
const Json* optionalMember(const Json& object, const char* key, Json::value_t wanted, const std::string& where) {
    const Json* value = json_read::member(object, key);
    if (value && value->type() != wanted) refuse(where + ": \"" + key + "\" has the wrong type");
    return value;
}

struct Entry {
    std::string id;
    std::vector<std::string> names;
    std::string image;
    std::string state;
    std::vector<std::uint16_t> tcpPorts;
    std::optional<std::string> workingDirectory;
};

// One malformed member throws, and with it the whole listing is refused rather than returned
// incomplete. `index` only serves to name the container in the message.
Entry decodeEntry(const Json& object, std::size_t index) {
    const std::string where = "container " + std::to_string(index);
    if (!object.is_object()) refuse(where + " is not an object");
    Entry entry;
    entry.id = requiredString(object, "Id", where);
    const Json* names = json_read::member(object, "Names");
    if (!names || !names->is_array()) refuse(where + ": \"Names\" is missing or not an array");
    for (const auto& name : *names) {
        if (!name.is_string()) refuse(where + ": a name is not a string");
        entry.names.push_back(name.get<std::string>());
    }
    entry.image = requiredString(object, "Image", where);
    entry.state = requiredString(object, "State", where);
    if (const Json* ports = optionalMember(object, "Ports", Json::value_t::array, where)) {
        for (const auto& port : *ports) {
            if (!port.is_object()) refuse(where + ": a port is not an object");
            std::optional<std::int64_t> publicPort;
            if (const Json* value = json_read::member(port, "PublicPort")) {
                // The range check must come before the cast below: 65536 would otherwise turn into
                // port 0.
                publicPort = json_read::int64(*value);
                if (!publicPort || *publicPort < 0 || *publicPort > 65535)
                    refuse(where + ": \"PublicPort\" is not a port number");
            }
            std::optional<std::string> type;
            if (const Json* value = json_read::member(port, "Type")) {
                if (!value->is_string()) refuse(where + ": a port's \"Type\" is not a string");
                type = value->get<std::string>();
            }
            // A port without a PublicPort is not published on the host, so it is checked for shape
            // but not recorded.
            if (publicPort && type == "tcp") entry.tcpPorts.push_back(static_cast<std::uint16_t>(*publicPort));
        }
    }
    if (const Json* labels = optionalMember(object, "Labels", Json::value_t::object, where)) {
        for (const auto& [key, value] : labels->items()) {
            if (!value.is_string()) refuse(where + ": label \"" + key + "\" is not a string");
            // Docker Compose sets this label to the project's folder.
            if (key == "com.docker.compose.project.working_dir") entry.workingDirectory = value.get<std::string>();
        }
    }
    return entry;
}

std::string trimmedSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

DevWatchDockerClient::DevWatchDockerClient(std::string homeDirectory, std::string runtimeDirectory)
    : homeDirectory_(std::move(homeDirectory)), runtimeDirectory_(std::move(runtimeDirectory)),
      socketPaths_(DevWatchDockerSocketPolicy::candidatePaths(homeDirectory_, runtimeDirectory_)) {}

std::optional<std::string> DevWatchDockerClient::socketPath() const {
    for (const auto& path : socketPaths_) {
        // `lstat` does not follow links, so the policy judges the link itself and not its target.
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        const auto type = status.st_mode & S_IFMT;
        // The first candidate the policy allows wins, so the order of `socketPaths_` is the order
        // of preference.
        if (DevWatchDockerSocketPolicy::allows(path, status.st_uid, type == S_IFSOCK, type == S_IFLNK, ::getuid(),
                                               homeDirectory_, runtimeDirectory_))
            return path;
    }
    return std::nullopt;
}

std::vector<DevWatchDockerContainer> DevWatchDockerClient::containers() const {
    const auto path = socketPath();
    if (!path) throw DevWatchDockerFailure::unavailable();
    return containers(*path);
}

std::vector<DevWatchDockerContainer> DevWatchDockerClient::containers(const std::string& socketPath) const {
    const auto response =
        unixHTTPRequest(socketPath, "GET", "/containers/json?all=false", requestTimeout, maxAnswerBytes);
    if (response.status != 200) throw DevWatchDockerFailure::status(response.status);
    return decodeContainers(response.body);
}

void DevWatchDockerClient::stop(const DevWatchDockerContainer& container,
                                const std::function<bool()>& stillAuthorized) const {
    // The id becomes part of the request path further down, so it is checked before anything is
    // sent.
    if (!container.hasSafeID()) throw DevWatchDockerFailure::unavailable();
    // One socket for the whole exchange: the version, listing and stop all reach the same engine.
    const auto path = socketPath();
    if (!path) throw DevWatchDockerFailure::unavailable();
    const auto version = unixHTTPRequest(*path, "GET", "/version", requestTimeout, maxAnswerBytes);
    if (version.status != 200) throw DevWatchDockerFailure::unsupportedAPI();
    // The signal parameter of the stop call exists from API 1.42 on, so an older engine is refused
    // instead of being asked for something it does not know.
    if (!supportsTermStop(decodeAPIVersion(version.body))) throw DevWatchDockerFailure::unsupportedAPI();
    const auto fresh = containers(*path);
    // The container must still be listed as an equal record; one that has stopped or changed since
    // the caller saw it is not touched.
    if (std::find(fresh.begin(), fresh.end(), container) == fresh.end())
        throw DevWatchDockerFailure::changedContainer();
    // Asked last, because the requests above take time in which the permission may have lapsed.
    if (!stillAuthorized()) throw DevWatchDockerFailure::changedContainer();
    // In Docker's API, t=-1 waits without a limit, so the engine does not follow SIGTERM with a
    // kill.
    const auto response = unixHTTPRequest(*path, "POST", "/containers/" + container.id + "/stop?t=-1&signal=SIGTERM",
                                          requestTimeout, maxAnswerBytes);
    // 204 means the container was stopped and 304 that it already was, so both count as success.
    if (response.status != 204 && response.status != 304) throw DevWatchDockerFailure::status(response.status);
}

bool DevWatchDockerClient::supportsTermStop(std::string_view version) {
    const auto dot = version.find('.');
    // Exactly one dot is accepted: "1.42" passes, "1" and "1.42.0" do not.
    if (dot == std::string_view::npos || version.find('.', dot + 1) != std::string_view::npos) return false;
    std::int64_t numbers[2] = {0, 0};
    const std::string_view pieces[2] = {version.substr(0, dot), version.substr(dot + 1)};
    for (int i = 0; i < 2; ++i) {
        if (pieces[i].empty()) return false;
        for (char c : pieces[i]) {
            if (c < '0' || c > '9') return false;
            // Tests for overflow before multiplying, since signed overflow is undefined behaviour.
            if (numbers[i] > (INT64_MAX - (c - '0')) / 10) return false;
            numbers[i] = numbers[i] * 10 + (c - '0');
        }
    }
    // The parts are compared as numbers, so "1.9" is too old although 9 sorts after 4 as text, and
    // "2.0" is accepted.
    return numbers[0] > 1 || (numbers[0] == 1 && numbers[1] >= 42);
}

std::vector<DevWatchDockerContainer> DevWatchDockerClient::decodeContainers(std::string_view body) {
    if (body.size() > static_cast<std::size_t>(maxAnswerBytes)) throw DevWatchDockerFailure::invalidResponse();
    const auto document = parseJson(body);
    if (!document) refuse("the container list is not JSON");
    if (!document->is_array()) refuse("the container list is not an array");
    std::vector<Entry> entries;
    // The reservation is capped so that an oversized list cannot claim memory in advance for all
    // its entries.
    entries.reserve(std::min(document->size(), maxEntries + 1));
    for (std::size_t i = 0; i < document->size(); ++i)
        entries.push_back(decodeEntry((*document)[i], i));
    // Too many entries refuse the answer as a whole; the list is not cut off, which would hide
    // containers unnoticed. Containers that are not running count towards the limit too.
    if (entries.size() > maxEntries) throw DevWatchDockerFailure::invalidResponse();

    std::vector<DevWatchDockerContainer> records;
    std::set<std::string> seen;
    for (auto& entry : entries) {
        if (entry.state != "running") continue;
        DevWatchDockerContainer record;
        record.id = entry.id;
        // Docker puts a slash before names, so "/web" becomes "web". A container without names
        // shows the first 12 characters of its id.
        record.name = clean(entry.names.empty() ? UnicodeText::prefixGraphemes(entry.id, 12)
                                                : trimmedSlashes(entry.names.front()));
        record.image = clean(entry.image);
        if (entry.workingDirectory) {
            auto folder = clean(*entry.workingDirectory);
            // Only an absolute path is kept; otherwise the record has no project directory.
            if (folder.starts_with('/')) record.projectDirectory = std::move(folder);
        }
        // `std::unique` removes only neighbouring duplicates, hence the sort first. Docker lists a
        // port twice when it is bound on both IPv4 and IPv6, so 8080, 5432, 8080 becomes 5432,
        // 8080.
        std::sort(entry.tcpPorts.begin(), entry.tcpPorts.end());
        entry.tcpPorts.erase(std::unique(entry.tcpPorts.begin(), entry.tcpPorts.end()), entry.tcpPorts.end());
        record.ports = std::move(entry.tcpPorts);
        // The insert stands last, so a record rejected for its id or name does not claim the id
        // and block a later one.
        if (!record.hasSafeID() || record.name.empty() || !seen.insert(record.id).second) continue;
        records.push_back(std::move(record));
    }
    // Containers with equal names keep the order in which the engine listed them.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return UnicodeText::canonicalCompare(a.name, b.name) < 0; });
    return records;
}

std::string DevWatchDockerClient::decodeAPIVersion(std::string_view body) {
    const auto document = parseJson(body);
    if (!document || !document->is_object()) refuse("the version answer is not a JSON object");
    return requiredString(*document, "ApiVersion", "the version answer");
}

std::string DevWatchDockerClient::clean(std::string_view text) {
    // Takes out control and formatting characters, which could distort the displayed text, and
    // bounds its length.
    return UnicodeText::withoutControlOrFormat(text, maxCleanScalars);
}

} // namespace quillabode
