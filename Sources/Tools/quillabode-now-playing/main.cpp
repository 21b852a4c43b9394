// Bridges the session bus's media players (MPRIS) to the dancer:
//   quillabode-now-playing stream             one JSON line per change of what plays
//   quillabode-now-playing send N [PLAYER]    a media command by number (4 is Next)
//   quillabode-now-playing raise ID [PLAYER]  brings the player forward; says "raised" or "not raised", then
//                                             the player's process id
// PLAYER is the bus name the stream reported, so a command reaches the player whose track is shown. The
// stream runs as long as the dancer does, so it sleeps on the bus between signals and links no more than
// sd-bus and the C++ library.
#include "Foundation/CommandLine.hpp"
#include "NowPlaying/NowPlayingMpris.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace quillabode;

namespace {

constexpr std::string_view usage = "usage: quillabode-now-playing stream | send N [PLAYER] | raise ID [PLAYER]\n";
// A burst of signals (a new track changes several properties) costs one look at the players.
constexpr std::uint64_t settleMicroseconds = 100'000;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

/// A reply that is released on every way out.
struct Reply {
    sd_bus_message* message = nullptr;
    // All zero, as SD_BUS_ERROR_NULL (a compound literal, which C++ lacks).
    sd_bus_error error{};
    ~Reply() {
        sd_bus_message_unref(message);
        sd_bus_error_free(&error);
    }
};

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

std::optional<std::string> basicText(sd_bus_message* message, char type) {
    union {
        uint8_t byte;
        int boolean;
        int16_t int16;
        uint16_t uint16;
        int32_t int32;
        uint32_t uint32;
        int64_t int64;
        uint64_t uint64;
        double real;
        const char* string;
    } value{};
    if (sd_bus_message_read_basic(message, type, &value) < 0) return std::nullopt;
    switch (type) {
    case 's':
    case 'o':
    case 'g': return text(value.string);
    case 'y': return std::to_string(value.byte);
    case 'b': return value.boolean ? "1" : "0";
    case 'n': return std::to_string(value.int16);
    case 'q': return std::to_string(value.uint16);
    case 'i': return std::to_string(value.int32);
    case 'u': return std::to_string(value.uint32);
    case 'x': return std::to_string(value.int64);
    case 't': return std::to_string(value.uint64);
    case 'd': {
        char number[32];
        std::snprintf(number, sizeof number, "%.15g", value.real);
        return std::string(number);
    }
    default: return std::nullopt;
    }
}

bool isBasic(char type) { return type != 0 && std::string_view("ybnqiuxtdsog").find(type) != std::string_view::npos; }

/// Reads the value the message is at into `text`: a basic value as itself, a list of them as its non-empty
/// entries joined by ", ", a variant as what it holds; nothing for anything else (a file descriptor, a
/// dictionary, a structure), which is skipped. Negative when the message cannot be read on.
int readValue(sd_bus_message* message, std::optional<std::string>& text) {
    text.reset();
    char type = 0;
    const char* contents = nullptr;
    if (const int peeked = sd_bus_message_peek_type(message, &type, &contents); peeked <= 0)
        return peeked < 0 ? peeked : -ENXIO;
    if (isBasic(type)) {
        text = basicText(message, type);
        return text ? 0 : -EBADMSG;
    }
    const std::string inner = contents ? contents : "";
    const bool list = type == 'a' && (inner == "v" || (inner.size() == 1 && isBasic(inner[0])));
    if (type != 'v' && !list) return sd_bus_message_skip(message, nullptr);
    if (const int entered = sd_bus_message_enter_container(message, type, inner.c_str()); entered <= 0)
        return entered < 0 ? entered : -EBADMSG;
    if (type == 'v') {
        if (const int read = readValue(message, text); read < 0) return read;
    } else {
        std::string joined;
        while (sd_bus_message_at_end(message, false) == 0) {
            std::optional<std::string> entry;
            if (const int read = readValue(message, entry); read < 0) return read;
            if (!entry || entry->empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += *entry;
        }
        text = std::move(joined);
    }
    return sd_bus_message_exit_container(message);
}

/// One interface's properties of a player: each as text, the metadata's entries apart.
struct Properties {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> metadata;

    std::optional<std::string> value(const std::string& key) const {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> meta(const std::string& key) const {
        const auto found = metadata.find(key);
        return found == metadata.end() ? std::nullopt : std::optional(found->second);
    }
};

/// Reads a dictionary of variants (a{sv}) into `into`, leaving out what has no text.
int readDictionary(sd_bus_message* message, std::map<std::string, std::string>& into,
                   std::map<std::string, std::string>* metadata) {
    if (const int entered = sd_bus_message_enter_container(message, 'a', "{sv}"); entered <= 0) return entered;
    for (;;) {
        const int entry = sd_bus_message_enter_container(message, 'e', "sv");
        if (entry < 0) return entry;
        if (entry == 0) break;
        const char* key = nullptr;
        if (const int read = sd_bus_message_read_basic(message, 's', &key); read < 0) return read;
        const std::string name = text(key);
        if (metadata && name == "Metadata" && sd_bus_message_enter_container(message, 'v', "a{sv}") > 0) {
            if (const int read = readDictionary(message, *metadata, nullptr); read < 0) return read;
            if (const int left = sd_bus_message_exit_container(message); left < 0) return left;
        } else {
            std::optional<std::string> value;
            if (const int read = readValue(message, value); read < 0) return read;
            if (value) into[name] = std::move(*value);
        }
        if (const int left = sd_bus_message_exit_container(message); left < 0) return left;
    }
    return sd_bus_message_exit_container(message);
}

Properties properties(sd_bus* bus, const std::string& name, std::string_view interface) {
    Properties found;
    Reply reply;
    if (sd_bus_call_method(bus, name.c_str(), NowPlayingMpris::objectPath.data(), "org.freedesktop.DBus.Properties",
                           "GetAll", &reply.error, &reply.message, "s", std::string(interface).c_str()) < 0)
        return found;
    // A reply that cannot be read to its end still gives what came before.
    readDictionary(reply.message, found.values, &found.metadata);
    return found;
}

std::vector<std::string> playerNames(sd_bus* bus) {
    std::vector<std::string> names;
    Reply reply;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           &reply.error, &reply.message, "") < 0)
        return names;
    if (sd_bus_message_enter_container(reply.message, 'a', "s") <= 0) return names;
    const char* name = nullptr;
    while (sd_bus_message_read_basic(reply.message, 's', &name) > 0)
        if (NowPlayingMpris::isPlayerName(text(name))) names.push_back(text(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::string statusOf(const Properties& player) { return player.value("PlaybackStatus").value_or("Stopped"); }

std::vector<NowPlayingMprisFollower::Status> statuses(sd_bus* bus) {
    std::vector<NowPlayingMprisFollower::Status> players;
    for (auto& name : playerNames(bus))
        players.emplace_back(name, statusOf(properties(bus, name, NowPlayingMpris::playerInterface)));
    return players;
}

std::optional<std::string> desktopEntry(sd_bus* bus, const std::string& name) {
    return properties(bus, name, NowPlayingMpris::rootInterface).value("DesktopEntry");
}

std::optional<std::string> artwork(const std::optional<std::string>& artURL) {
    const auto path = artURL ? NowPlayingMpris::artworkPath(*artURL) : std::nullopt;
    if (!path) return std::nullopt;
    // Without blocking, so a pipe named as a cover cannot hold the stream up; only a plain file is read.
    const int file = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= NowPlayingMpris::artworkLimit) {
        // One byte more than the size, so a cover that grew since is noticed and left out.
        std::string read(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t filled = 0;
        while (filled < read.size()) {
            const ssize_t got = ::read(file, read.data() + filled, read.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > 0 && filled < read.size()) {
            read.resize(filled);
            bytes = std::move(read);
        }
    }
    ::close(file);
    return bytes;
}

std::string lineFor(sd_bus* bus, const std::string& name) {
    const Properties player = properties(bus, name, NowPlayingMpris::playerInterface);
    const NowPlayingMprisPlayer read{name,
                                     desktopEntry(bus, name),
                                     player.value("PlaybackStatus"),
                                     player.meta("xesam:title"),
                                     player.meta("xesam:url"),
                                     player.meta("xesam:artist"),
                                     player.meta("mpris:trackid"),
                                     player.meta("mpris:artUrl")};
    return NowPlayingMpris::line(read, artwork(read.artURL));
}

bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::uint64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000;
}

struct Stream {
    sd_bus* bus;
    NowPlayingMprisFollower follower;
    std::string lastLine;
    std::optional<std::uint64_t> lookAt;

    /// Writes the line for the player to follow, when it differs from the last one; false once nobody reads.
    bool look() {
        const auto name = follower.observe(statuses(bus));
        std::string line = name ? lineFor(bus, *name) : std::string(NowPlayingMpris::nothingLine);
        if (line == lastLine) return true;
        lastLine = line;
        line += '\n';
        return writeAll(line);
    }

    static int signalled(sd_bus_message*, void* userdata, sd_bus_error*) {
        auto* stream = static_cast<Stream*>(userdata);
        if (!stream->lookAt) stream->lookAt = now() + settleMicroseconds;
        return 0;
    }
};

int stream(sd_bus* bus) {
    Stream state{bus, {}, {}, std::nullopt};
    const std::string changed = "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                "path='" +
                                std::string(NowPlayingMpris::objectPath) + "'";
    // Only players coming and going: the bus's other names change often and are none of ours.
    const std::string owners = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0namespace='" +
                               std::string(NowPlayingMpris::rootInterface) + "'";
    if (sd_bus_add_match(bus, nullptr, changed.c_str(), &Stream::signalled, &state) < 0 ||
        sd_bus_add_match(bus, nullptr, owners.c_str(), &Stream::signalled, &state) < 0)
        return 1;
    if (!state.look()) return 0;
    // The helper sleeps until the bus says something; nothing is timed while nothing is said.
    for (;;) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) return 1;
        if (processed > 0) continue;
        std::uint64_t timeout = UINT64_MAX;
        if (state.lookAt) {
            const std::uint64_t at = now();
            if (at >= *state.lookAt) {
                state.lookAt.reset();
                if (!state.look()) return 0;
                continue;
            }
            timeout = *state.lookAt - at;
        }
        const int waited = sd_bus_wait(bus, timeout);
        if (waited < 0 && waited != -EINTR) return 1;
    }
}

/// The player the stream reported, while it is still on the bus.
std::optional<std::string> namedPlayer(sd_bus* bus, const char* wanted) {
    if (!wanted || !NowPlayingMpris::isPlayerName(wanted)) return std::nullopt;
    const auto names = playerNames(bus);
    if (std::find(names.begin(), names.end(), wanted) == names.end()) return std::nullopt;
    return std::string(wanted);
}

int send(sd_bus* bus, const char* raw, const char* wanted) {
    const auto method = raw ? NowPlayingMpris::commandMethod(raw) : std::nullopt;
    if (!method) return 2;
    auto name = namedPlayer(bus, wanted);
    if (!name) name = NowPlayingMprisFollower::choose(statuses(bus));
    if (!name) return 1;
    Reply reply;
    return sd_bus_call_method(bus, name->c_str(), NowPlayingMpris::objectPath.data(),
                              NowPlayingMpris::playerInterface.data(), std::string(*method).c_str(), &reply.error,
                              &reply.message, "") < 0
               ? 1
               : 0;
}

int raise(sd_bus* bus, const char* wanted, const char* player) {
    auto name = namedPlayer(bus, player);
    if (!name && wanted && *wanted)
        for (const auto& candidate : playerNames(bus))
            if (NowPlayingMpris::bundleIdentifier(candidate, desktopEntry(bus, candidate)) == wanted) {
                name = candidate;
                break;
            }
    if (!name) name = NowPlayingMprisFollower::choose(statuses(bus));
    if (!name) {
        writeAll("not raised\n");
        return 1;
    }
    const Properties root = properties(bus, *name, NowPlayingMpris::rootInterface);
    bool raised = false;
    if (root.value("CanRaise") == "1") {
        Reply reply;
        raised =
            sd_bus_call_method(bus, name->c_str(), NowPlayingMpris::objectPath.data(),
                               NowPlayingMpris::rootInterface.data(), "Raise", &reply.error, &reply.message, "") >= 0;
    }
    std::string said = raised ? "raised\n" : "not raised\n";
    Reply reply;
    uint32_t pid = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", &reply.error, &reply.message, "s", name->c_str()) >= 0 &&
        sd_bus_message_read_basic(reply.message, 'u', &pid) > 0)
        said += std::to_string(pid) + "\n";
    writeAll(said);
    return raised ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "stream" && mode != "send" && mode != "raise") {
        if (const int status = CommandLine::answer(mode, "quillabode-now-playing", usage); status >= 0) return status;
        return CommandLine::printUsage(usage, false);
    }
    // A reader that went away ends the stream; the write says so.
    std::signal(SIGPIPE, SIG_IGN);
    sd_bus* opened = nullptr;
    if (sd_bus_open_user(&opened) < 0) {
        std::fputs("quillabode-now-playing: no session bus\n", stderr);
        return 1;
    }
    const Bus bus(opened);
    const char* first = argc > 2 ? argv[2] : nullptr;
    const char* second = argc > 3 ? argv[3] : nullptr;
    if (mode == "stream") return stream(bus.get());
    if (mode == "send") return send(bus.get(), first, second);
    return raise(bus.get(), first, second);
}
