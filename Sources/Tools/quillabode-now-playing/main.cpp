// Bridges the session bus's media players (MPRIS) to the dancer:
//   quillabode-now-playing stream             one JSON line per change of what plays
//   quillabode-now-playing send N [PLAYER]    a media command by number (4 is Next)
//   quillabode-now-playing raise ID [PLAYER]  brings the player forward; says "raised" or "not raised", then
//                                             the player's process id
// PLAYER is the bus name the stream reported, so a command reaches the player whose track is shown; the
// stream keeps showing the player a command went to until another one starts playing. Players are asked at
// once and with short time-outs, so one that hangs holds up no other. The stream runs as long as the dancer
// does, so it sleeps on the bus between signals and links no more than sd-bus and the C++ library.
#include "Foundation/CommandLine.hpp"
#include "Foundation/RegularFile.hpp"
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

#include <time.h>
#include <unistd.h>

using namespace quillabode;

namespace {

constexpr std::string_view usage = "usage: quillabode-now-playing stream | send N [PLAYER] | raise ID [PLAYER]\n";
// A burst of signals (a new track changes several properties) costs one look at the players.
constexpr std::uint64_t settleMicroseconds = 100'000;
// A look writes its line once the players that answer promptly have answered, or after this long: a player
// that hangs is not waited for, and its answer counts when it comes.
constexpr std::uint64_t roundMicroseconds = 500'000;
// A question to a player fails after this long (the bus's own default is 25 seconds per call).
constexpr std::uint64_t callMicroseconds = 3'000'000;
// A command asks all players at once for their state and waits this long at most.
constexpr std::uint64_t commandMicroseconds = 1'000'000;
// The bus itself.
constexpr std::uint64_t busMicroseconds = 5'000'000;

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

std::uint64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000;
}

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

/// A message of ours, released on every way out.
struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

/// A method call with a time-out of our own: the bus's default is 25 seconds, and a player that hangs must
/// not cost that much.
int call(sd_bus* bus, const std::string& destination, std::string_view path, std::string_view interface,
         const char* member, const char* argument, std::uint64_t microseconds, Reply& reply) {
    Message request;
    int result = sd_bus_message_new_method_call(bus, &request.message, destination.c_str(), std::string(path).c_str(),
                                                std::string(interface).c_str(), member);
    if (result >= 0 && argument) result = sd_bus_message_append(request.message, "s", argument);
    if (result < 0) return result;
    return sd_bus_call(bus, request.message, microseconds, &reply.error, &reply.message);
}

/// The same without waiting: `handler` gets the reply, an error, or the time-out's error.
int callAsync(sd_bus* bus, sd_bus_slot** slot, const std::string& destination, std::string_view interface,
              sd_bus_message_handler_t handler, void* userdata, std::uint64_t microseconds) {
    Message request;
    int result =
        sd_bus_message_new_method_call(bus, &request.message, destination.c_str(), NowPlayingMpris::objectPath.data(),
                                       "org.freedesktop.DBus.Properties", "GetAll");
    if (result >= 0) result = sd_bus_message_append(request.message, "s", std::string(interface).c_str());
    if (result < 0) return result;
    return sd_bus_call_async(bus, slot, request.message, handler, userdata, microseconds);
}

Properties properties(sd_bus* bus, const std::string& name, std::string_view interface) {
    Properties found;
    Reply reply;
    if (call(bus, name, NowPlayingMpris::objectPath, "org.freedesktop.DBus.Properties", "GetAll",
             std::string(interface).c_str(), callMicroseconds, reply) < 0)
        return found;
    // A reply that cannot be read to its end still gives what came before.
    readDictionary(reply.message, found.values, &found.metadata);
    return found;
}

/// The players on the bus, by name; none when the bus itself does not answer.
std::optional<std::vector<std::string>> playerNames(sd_bus* bus) {
    std::vector<std::string> names;
    Reply reply;
    if (call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
             busMicroseconds, reply) < 0)
        return std::nullopt;
    if (sd_bus_message_enter_container(reply.message, 'a', "s") <= 0) return names;
    const char* name = nullptr;
    while (sd_bus_message_read_basic(reply.message, 's', &name) > 0)
        if (NowPlayingMpris::isPlayerName(text(name))) names.push_back(text(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::string statusOf(const Properties& player) { return player.value("PlaybackStatus").value_or("Stopped"); }

/// Asks every player for one interface's properties at once and waits at most `microseconds` for all of
/// them; a player that has not answered by then, or answered with an error, is left out.
std::map<std::string, Properties> gather(sd_bus* bus, const std::vector<std::string>& names, std::string_view interface,
                                         std::uint64_t microseconds) {
    struct Asked {
        std::map<std::string, Properties>* into = nullptr;
        std::size_t* waiting = nullptr;
        std::string name;
        sd_bus_slot* slot = nullptr;
        ~Asked() { sd_bus_slot_unref(slot); }
    };
    std::map<std::string, Properties> answers;
    std::size_t waiting = 0;
    std::vector<std::unique_ptr<Asked>> asked;
    const auto answered = [](sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* one = static_cast<Asked*>(userdata);
        --*one->waiting;
        if (!sd_bus_message_is_method_error(message, nullptr)) {
            Properties& found = (*one->into)[one->name];
            readDictionary(message, found.values, &found.metadata);
        }
        return 0;
    };
    for (const auto& name : names) {
        auto one = std::make_unique<Asked>();
        one->into = &answers;
        one->waiting = &waiting;
        one->name = name;
        if (callAsync(bus, &one->slot, name, interface, answered, one.get(), microseconds) < 0) continue;
        ++waiting;
        asked.push_back(std::move(one));
    }
    const std::uint64_t until = now() + microseconds;
    while (waiting > 0) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) break;
        if (processed > 0) continue;
        const std::uint64_t at = now();
        if (at >= until) break;
        if (const int waited = sd_bus_wait(bus, until - at); waited < 0 && waited != -EINTR) break;
    }
    return answers;
}

std::vector<NowPlayingMprisFollower::Status> statuses(sd_bus* bus, const std::vector<std::string>& names) {
    std::vector<NowPlayingMprisFollower::Status> players;
    for (const auto& [name, player] : gather(bus, names, NowPlayingMpris::playerInterface, commandMicroseconds))
        players.emplace_back(name, statusOf(player));
    return players;
}

std::optional<std::string> artwork(const std::optional<std::string>& artURL) {
    const auto path = artURL ? NowPlayingMpris::artworkPath(*artURL) : std::nullopt;
    if (!path) return std::nullopt;
    // Without blocking, so a pipe named as a cover cannot hold the stream up; only a plain file is read.
    return RegularFile::read(*path, NowPlayingMpris::artworkLimit);
}

std::string lineFor(const std::string& name, const Properties& player, const std::optional<std::string>& desktopEntry) {
    const NowPlayingMprisPlayer read{name,
                                     desktopEntry,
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

struct Stream;

/// A question to one player on its way; dropping it withdraws the question.
struct Pending {
    Stream* stream = nullptr;
    std::string name;
    bool root = false;
    std::uint64_t round = 0;
    sd_bus_slot* slot = nullptr;
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { sd_bus_slot_unref(slot); }
};

/// What the stream knows of one player on the bus.
struct Player {
    /// Its player interface, as it last answered.
    Properties properties;
    std::optional<std::string> desktopEntry;
    /// It has answered about the player interface: one that never did is left out of the choice. One that
    /// stops answering keeps its last answer while it is on the bus, so that it is the same player, in the
    /// same state, when it answers again, not one that just came or just started playing.
    bool answered = false;
    bool rootAnswered = false;
    /// It did not answer within a look: later looks do not wait for it until it answers again.
    bool slow = false;
    /// Asked again while a question was on its way: asked once more when that one is answered.
    bool again = false;
    std::unique_ptr<Pending> call;
    std::unique_ptr<Pending> rootCall;
};

/// The stream follows every player without ever waiting for one: each look asks all players at once, writes
/// when those that answer promptly have answered (or a short while has passed), and takes a late answer when
/// it comes. A player that hangs is then one whose last answer stands, never one that holds the others up.
struct Stream {
    sd_bus* bus = nullptr;
    NowPlayingMprisFollower follower;
    std::map<std::string, Player> players;
    std::string lastLine;
    /// When the next look is due (signals settle first).
    std::optional<std::uint64_t> lookAt;
    std::uint64_t round = 0;
    /// The open look's deadline: no line is written for it before its prompt players answer or this passes.
    std::optional<std::uint64_t> roundEnds;
    /// Nobody reads the lines any more.
    bool ended = false;

    void look() {
        const auto names = playerNames(bus);
        // Without the bus's answer the players stay as they are; its signals bring the next look.
        if (names) {
            std::erase_if(players, [&](const auto& entry) {
                return !std::binary_search(names->begin(), names->end(), entry.first);
            });
            for (const auto& name : *names)
                players.try_emplace(name);
        }
        ++round;
        roundEnds = now() + roundMicroseconds;
        for (auto& [name, player] : players) {
            ask(name, player, false);
            if (!player.rootAnswered) ask(name, player, true);
        }
        finishRoundIfAnswered();
    }

    void ask(const std::string& name, Player& player, bool root) {
        auto& slot = root ? player.rootCall : player.call;
        if (slot) {
            // The answer on its way may have been given before what brought this look.
            if (!root) player.again = true;
            return;
        }
        auto pending = std::make_unique<Pending>();
        pending->stream = this;
        pending->name = name;
        pending->root = root;
        pending->round = round;
        if (callAsync(bus, &pending->slot, name,
                      root ? NowPlayingMpris::rootInterface : NowPlayingMpris::playerInterface, &Stream::replied,
                      pending.get(), callMicroseconds) < 0) {
            if (!root) player.answered = false;
            return;
        }
        slot = std::move(pending);
    }

    static int replied(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* pending = static_cast<Pending*>(userdata);
        pending->stream->take(*pending, message);
        return 0;
    }

    void take(Pending& pending, sd_bus_message* message) {
        const auto found = players.find(pending.name);
        if (found == players.end()) return;
        const std::string name = pending.name;
        Player& player = found->second;
        // Released when this answer has been taken; sd-bus holds the call until its handler returns.
        const std::unique_ptr<Pending> done = std::move(pending.root ? player.rootCall : player.call);
        const bool failed = sd_bus_message_is_method_error(message, nullptr);
        if (done->root) {
            if (!failed) {
                Properties root;
                readDictionary(message, root.values, nullptr);
                player.desktopEntry = root.value("DesktopEntry");
                player.rootAnswered = true;
            }
        } else if (failed) {
            // An error or no answer in time: not waited for until it answers again.
            player.slow = true;
        } else {
            Properties fresh;
            readDictionary(message, fresh.values, &fresh.metadata);
            player.properties = std::move(fresh);
            player.answered = true;
            player.slow = false;
        }
        if (!done->root && player.again) {
            player.again = false;
            ask(name, player, false);
        }
        if (roundEnds)
            finishRoundIfAnswered();
        else
            write();
    }

    bool holdsRound(const Player& player) const {
        if (player.slow) return false;
        return player.again || (player.call && player.call->round == round) ||
               (player.rootCall && player.rootCall->round == round);
    }

    void finishRoundIfAnswered() {
        if (!roundEnds) return;
        for (const auto& [name, player] : players)
            if (holdsRound(player)) return;
        roundEnds.reset();
        write();
    }

    /// The look's time is up: the players still silent are not waited for from now on.
    void endRound() {
        for (auto& [name, player] : players)
            if (holdsRound(player)) player.slow = true;
        roundEnds.reset();
        write();
    }

    /// Writes the line for the player to follow, when it differs from the last one.
    void write() {
        if (ended) return;
        std::vector<NowPlayingMprisFollower::Status> statuses;
        for (const auto& [name, player] : players)
            if (player.answered) statuses.emplace_back(name, statusOf(player.properties));
        const auto name = follower.observe(std::move(statuses));
        std::string line = std::string(NowPlayingMpris::nothingLine);
        if (name) {
            const Player& player = players.at(*name);
            line = lineFor(*name, player.properties, player.desktopEntry);
        }
        if (line == lastLine) return;
        lastLine = line;
        line += '\n';
        if (!writeAll(line)) ended = true;
    }

    void settle() {
        if (!lookAt) lookAt = now() + settleMicroseconds;
    }

    static int signalled(sd_bus_message*, void* userdata, sd_bus_error*) {
        static_cast<Stream*>(userdata)->settle();
        return 0;
    }

    static int commanded(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* name = nullptr;
        if (sd_bus_message_read_basic(message, 's', &name) > 0 && NowPlayingMpris::isPlayerName(text(name))) {
            auto* stream = static_cast<Stream*>(userdata);
            stream->follower.acted(text(name));
            stream->settle();
        }
        return 0;
    }
};

int stream(sd_bus* bus) {
    Stream state;
    state.bus = bus;
    const std::string changed = "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                "path='" +
                                std::string(NowPlayingMpris::objectPath) + "'";
    // Only players coming and going: the bus's other names change often and are none of ours.
    const std::string owners = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0namespace='" +
                               std::string(NowPlayingMpris::rootInterface) + "'";
    const std::string commands = "type='signal',interface='" + std::string(NowPlayingMpris::commandInterface) +
                                 "',member='" + std::string(NowPlayingMpris::commandSignal) + "',path='" +
                                 std::string(NowPlayingMpris::commandPath) + "'";
    if (sd_bus_add_match(bus, nullptr, changed.c_str(), &Stream::signalled, &state) < 0 ||
        sd_bus_add_match(bus, nullptr, owners.c_str(), &Stream::signalled, &state) < 0 ||
        sd_bus_add_match(bus, nullptr, commands.c_str(), &Stream::commanded, &state) < 0)
        return 1;
    state.look();
    // The helper sleeps until the bus says something; nothing is timed while nothing is said or asked.
    for (;;) {
        if (state.ended) return 0;
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) return 1;
        if (processed > 0) continue;
        const std::uint64_t at = now();
        if (state.roundEnds && at >= *state.roundEnds) {
            state.endRound();
            continue;
        }
        if (state.lookAt && at >= *state.lookAt) {
            state.lookAt.reset();
            state.look();
            continue;
        }
        std::uint64_t timeout = UINT64_MAX;
        for (const auto& due : {state.roundEnds, state.lookAt})
            if (due) timeout = std::min(timeout, *due - at);
        const int waited = sd_bus_wait(bus, timeout);
        if (waited < 0 && waited != -EINTR) return 1;
    }
}

/// The player the stream reported, while it is still on the bus.
std::optional<std::string> namedPlayer(const std::vector<std::string>& names, const char* wanted) {
    if (!wanted || !NowPlayingMpris::isPlayerName(wanted)) return std::nullopt;
    if (std::find(names.begin(), names.end(), wanted) == names.end()) return std::nullopt;
    return std::string(wanted);
}

int send(sd_bus* bus, const char* raw, const char* wanted) {
    const auto method = raw ? NowPlayingMpris::commandMethod(raw) : std::nullopt;
    if (!method) return 2;
    const auto names = playerNames(bus);
    if (!names) return 1;
    auto name = namedPlayer(*names, wanted);
    if (!name) name = NowPlayingMprisFollower::choose(statuses(bus, *names));
    if (!name) return 1;
    // Before the command, so the stream hears of it before it hears the player change.
    sd_bus_emit_signal(bus, NowPlayingMpris::commandPath.data(), NowPlayingMpris::commandInterface.data(),
                       NowPlayingMpris::commandSignal.data(), "s", name->c_str());
    Reply reply;
    return call(bus, *name, NowPlayingMpris::objectPath, NowPlayingMpris::playerInterface, std::string(*method).c_str(),
                nullptr, callMicroseconds, reply) < 0
               ? 1
               : 0;
}

int raise(sd_bus* bus, const char* wanted, const char* player) {
    const auto names = playerNames(bus).value_or(std::vector<std::string>());
    auto name = namedPlayer(names, player);
    if (!name && wanted && *wanted) {
        const auto roots = gather(bus, names, NowPlayingMpris::rootInterface, commandMicroseconds);
        for (const auto& candidate : names) {
            const auto root = roots.find(candidate);
            const auto entry = root == roots.end() ? std::nullopt : root->second.value("DesktopEntry");
            if (NowPlayingMpris::bundleIdentifier(candidate, entry) == wanted) {
                name = candidate;
                break;
            }
        }
    }
    if (!name) name = NowPlayingMprisFollower::choose(statuses(bus, names));
    if (!name) {
        writeAll("not raised\n");
        return 1;
    }
    const Properties root = properties(bus, *name, NowPlayingMpris::rootInterface);
    bool raised = false;
    if (root.value("CanRaise") == "1") {
        Reply reply;
        raised = call(bus, *name, NowPlayingMpris::objectPath, NowPlayingMpris::rootInterface, "Raise", nullptr,
                      callMicroseconds, reply) >= 0;
    }
    std::string said = raised ? "raised\n" : "not raised\n";
    Reply reply;
    uint32_t pid = 0;
    if (call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
             name->c_str(), busMicroseconds, reply) >= 0 &&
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
