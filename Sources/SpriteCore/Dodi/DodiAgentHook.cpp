/*
 * Builds the shell script an agent runs as its hook, and does the work of one hook run: it turns
 * the agent's JSON input into one line of the events file. The script exports its settings as QB_
 * variables, which run reads back before it walks up the process tree to find the terminal.
 * eventLine then decides whether the input is worth a line, and only after that is the lock taken,
 * so unwanted events hold up no other writer. Under the lock the old file is read, trimmed by
 * appendedFile and replaced as a whole.
 */
#include "Dodi/DodiAgentHook.hpp"

#include "Dodi/DodiAgentText.hpp"
#include "Dodi/DodiShellQuoting.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/ProcessStat.hpp"
#include "Foundation/UnicodeText.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <istream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillabode::DodiAgentHook {

namespace {

// The fixed body: the helper takes the lock, reads the event and rewrites the file. Logging must never change
// the agent's behaviour: every path ends with status 0 and no output.
constexpr std::string_view body = R"SH(umask 077
set -f
exec >/dev/null 2>&1
[ -x "$QB_HELPER" ] || exit 0
QB_PPID=$PPID
# shellcheck disable=SC2090
export QB_AGENT QB_PROJECT QB_DIR QB_PPID
"$QB_HELPER" hook-run
exit 0
)SH";

constexpr std::size_t maximumInput = 1'048'576;
// Equal to 200 times 2,048. A larger file is not carried over: the next write starts again with
// the new line alone.
constexpr std::size_t maximumOldFile = 409'600;
// Together with the new line this makes 200, the value of DodiAgentEvent::maximumLines.
constexpr std::size_t keptOldLines = 199;

// Accepts ASCII only, which is narrower than the check in DodiAgentEvent::parse, so an id written
// here passes there. The spelled-out ranges keep the result independent of the locale.
bool sessionIDAllowed(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool bundleIDAllowed(const std::string& id) {
    if (id.empty() || id.size() > 160 || id.find('.') == std::string::npos) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

/// UTF-16 code units of valid UTF-8 text: one per code point, two beyond the basic plane.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes add nothing, a lead byte adds one, and the lead of a four-byte
        // sequence one more: "é" gives 1, an emoji of four bytes gives 2.
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Returns nullopt only when the file cannot be opened. A read error or a file beyond 1024 bytes
// gives the part read so far, which is enough for a pid file.
std::optional<std::string> readSmallFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
        if (size == sizeof buffer) break;
    }
    ::close(fd);
    return std::string(buffer, size);
}

void pauseBriefly() {
    struct timespec wait {
        0, 25'000'000
    };
    // nanosleep stores the time left in its second argument, so after a signal the wait goes on
    // with the rest of the 25 ms.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// What a signal handler needs to release the lock: fixed buffers, set before the lock is taken.
char heldLockPath[4096];
char heldPidPath[4096];
volatile std::sig_atomic_t holdsLock = 0;

// Runs inside a signal handler, so it is limited to plain system calls: no allocation and no
// filesystem objects. The pid file goes first because rmdir removes only an empty folder. Status 0
// keeps the agent from seeing a failed hook.
void releaseOnSignal(int) {
    if (holdsLock) {
        ::unlink(heldPidPath);
        ::rmdir(heldLockPath);
    }
    ::_exit(0);
}

/// Blocks the signals that end a hook run while the lock changes hands.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGHUP, SIGINT, SIGTERM})
            sigaddset(&set, signal);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    // A signal that arrived in the meantime is delivered here, when holdsLock matches the lock's
    // real state again.
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

/// The events lock for one run. The agent may end a hook that runs too long: the lock goes with it, so the
/// next writer need not wait for the stale rules.
class LockHold {
public:
    explicit LockHold(const std::filesystem::path& lock) : lock_(lock) {
        const std::string pid = (lock / "pid").string();
        // Strictly less, because the copies below include the closing null byte. With a longer
        // path no handler is installed, and a lock left behind by a signal falls to the stale
        // rules of takeLock.
        const bool fits = lock.string().size() < sizeof heldLockPath && pid.size() < sizeof heldPidPath;
        // Has to precede takeLock: a signal between the making of the folder and holdsLock = 1
        // would end the process and leave the lock behind. Signals stay held during the waiting as
        // well.
        SignalsHeld blocked;
        if (fits) {
            std::memcpy(heldLockPath, lock.c_str(), lock.string().size() + 1);
            std::memcpy(heldPidPath, pid.c_str(), pid.size() + 1);
            struct sigaction action {};
            action.sa_handler = releaseOnSignal;
            sigemptyset(&action.sa_mask);
            for (int signal : {SIGHUP, SIGINT, SIGTERM})
                ::sigaction(signal, &action, nullptr);
        }
        taken_ = takeLock(lock_);
        holdsLock = taken_ && fits ? 1 : 0;
    }
    ~LockHold() {
        if (!taken_) return;
        // Without this a signal between the release and the clearing of the flag would make the
        // handler remove a lock that another process may have just taken.
        SignalsHeld blocked;
        releaseLock(lock_);
        holdsLock = 0;
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    bool taken() const { return taken_; }

private:
    std::filesystem::path lock_;
    bool taken_ = false;
};

} // namespace

// Together with the pid this identifies a process: a pid that was given out again comes with
// another start time.
std::optional<std::string> processStartTime(long pid) {
    const auto stat = ProcessStat::read(pid);
    if (!stat) return std::nullopt;
    return std::to_string(stat->startTicks);
}

// The lock is a folder, because mkdir succeeds for just one of several callers. Its pid file names
// the holder as "<pid> <start time>", so waiters can tell a dead holder from a live one. Returns
// false when the tries run out or the folder cannot be made at all. With tries = 3 there are three
// attempts and two pauses.
bool takeLock(const std::filesystem::path& lock, int tries, const std::function<void()>& pause) {
    const std::string pidFile = (lock / "pid").string();
    for (int attempt = 1;; ++attempt) {
        if (::mkdir(lock.c_str(), 0700) == 0) break;
        // Any error but EEXIST, such as a missing parent folder, would not go away by waiting.
        if (errno != EEXIST || attempt >= tries) return false;
        // The same rules as the shell's lock of earlier scripts, so both kinds of writer can meet at one lock.
        const std::string owner = readSmallFile(pidFile.c_str()).value_or("");
        const std::string_view firstLine = std::string_view(owner).substr(0, owner.find('\n'));
        // "4711 98765" splits into pid 4711 and start 98765. Without a space both parts hold the
        // whole line.
        const auto space = firstLine.find(' ');
        const std::string_view pid = firstLine.substr(0, space);
        const std::string_view recorded = space == std::string_view::npos ? firstLine : firstLine.substr(space + 1);
        bool broken = false;
        bool alive = false;
        // Up to 18 digits fit a 64-bit long, so atol cannot overflow there. A holder that has made
        // the folder but not yet written its pid fails this test, and then only the age counts.
        if (!pid.empty() && pid.size() < 19 && pid.find_first_not_of("0123456789") == std::string_view::npos) {
            const auto start = processStartTime(std::atol(std::string(pid).c_str()));
            // If 98765 was recorded and the pid now belongs to a process started at 120000, the
            // holder is gone. A pid without a process gives "", which differs from a recorded time
            // too.
            if (start.value_or("") != recorded) {
                broken = true;
            } else {
                alive = true;
            }
        }
        // The age is a backstop for a lock without a usable id, and for a live holder that hangs.
        if (!broken && (!alive || attempt == 10)) {
            struct stat info {};
            if (::stat(lock.c_str(), &info) == 0 && std::time(nullptr) - info.st_mtime > 10) broken = true;
        }
        // Breaking the lock does not take it: the mkdir of the next round decides who gets it.
        if (broken) {
            ::unlink(pidFile.c_str());
            ::rmdir(lock.c_str());
        }
        if (pause) {
            pause();
        } else {
            pauseBriefly();
        }
    }
    const std::string owner = std::to_string(::getpid()) + " " + processStartTime(::getpid()).value_or("") + "\n";
    const int fd = ::open(pidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The folder alone is the lock, so a pid file that cannot be written does not undo it. Others
    // then have only the age to go by.
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, owner.data(), owner.size());
        ::close(fd);
    }
    return true;
}

// Does not check who holds the lock, so it may be called only after takeLock returned true.
void releaseLock(const std::filesystem::path& lock) {
    ::unlink((lock / "pid").c_str());
    ::rmdir(lock.c_str());
}

// The text depends on the arguments alone. The two paths go through the shell quoting because they
// can hold any character, while the agent's name and the flag are written between plain quotes.
std::string script(DodiProvider agent, bool includeProject, const std::filesystem::path& support,
                   const std::filesystem::path& helper) {
    std::string text = "#!/bin/sh\nQB_AGENT='";
    text += toString(agent);
    text += "'\nQB_PROJECT='";
    text += includeProject ? "1" : "0";
    // The folder may hold a quote, which the quoting writes as '"'"'.
    text += "'\n# shellcheck disable=SC2089\nQB_DIR=" + DodiShellQuoting::quoted(support.string());
    text += "\nQB_HELPER=" + DodiShellQuoting::quoted(helper.string()) + "\n";
    text += body;
    return text;
}

// Returns nullopt for input that deserves no line: no JSON object, an event without a phase, or a
// bad session id. Some names count for one agent only, so a PermissionRequest from Claude gives
// nothing.
std::optional<std::string> eventLine(std::string_view input, DodiProvider agent, bool includeProject, const Host& host,
                                     double now) {
    const auto document = parseJson(input);
    if (!document || !document->is_object()) return std::nullopt;
    const auto name = json_read::string(document->value("hook_event_name", Json()));
    if (!name) return std::nullopt;
    std::optional<std::string_view> event;
    if (*name == "UserPromptSubmit") {
        event = "working";
    } else if (*name == "PermissionRequest" && agent == DodiProvider::codex) {
        event = "needs_you";
    } else if (*name == "Notification" && agent == DodiProvider::claude) {
        // Notifications of other types leave the event unset and are dropped below.
        const auto type = json_read::string(document->value("notification_type", Json()));
        if (type == "permission_prompt") event = "needs_you";
        if (type == "idle_prompt") event = "done";
    } else if (*name == "Stop" || *name == "Interrupt") {
        event = "done";
    }
    if (!event) return std::nullopt;
    const auto session = json_read::string(document->value("session_id", Json()));
    if (!session || !sessionIDAllowed(*session)) return std::nullopt;

    OrderedJson line;
    line["agent"] = toString(agent);
    line["event"] = *event;
    line["session_id"] = *session;
    // Cuts to whole milliseconds, always downwards: 12.3456 becomes 12.345, so the stamp is never
    // later than now.
    line["ts"] = std::floor(now * 1000) / 1000;
    if (host.bundleID) {
        const auto id = DodiAgentText::canonicalBundleID(*host.bundleID);
        // An unusable bundle id costs only this member, whereas a bad session id drops the whole
        // event.
        if (bundleIDAllowed(id)) line["terminal_bundle_id"] = id;
    }
    if (includeProject) {
        // The reader's own rule, so a line written here is never dropped there for its folder name.
        const auto cwd = json_read::string(document->value("cwd", Json()));
        if (cwd && cwd->starts_with("/") && DodiAgentText::validDirectoryMetadata(*cwd)) line["cwd"] = *cwd;
        if (host.tty) {
            const auto device = "/dev/" + *host.tty;
            // The same round trip as in DodiAgentEvent::parse, so a device name in another form is
            // left out here and does not spoil the line for the reader.
            if (DodiAgentText::parseTrimmedTTY(device) == device) line["tty"] = device;
        }
    }
    std::string text;
    try {
        text = encodeJson(line, JsonStyle::compact);
    } catch (const JsonEncodingError&) {
        return std::nullopt;
    }
    // The same limit as DodiAgentEvent::maximumLineBytes: parse would refuse a longer line, so it
    // is not written.
    if (text.size() > 2048) return std::nullopt;
    return text;
}

std::string appendedFile(const std::optional<std::string>& old, std::string_view line) {
    std::deque<std::string_view> lines;
    // An old file that is too large or not valid UTF-8 is given up as a whole. The validity check
    // also has to come before utf16Length, which relies on it.
    if (old && old->size() <= maximumOldFile && UnicodeText::isValidUTF8(*old)) {
        std::string_view rest = *old;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const auto piece = rest.substr(0, end);
            if (!piece.empty() && utf16Length(piece) <= 2048) {
                lines.push_back(piece);
                // Drops from the front, so the newest lines stay: when the 200th is added, the
                // oldest leaves.
                if (lines.size() > keptOldLines) lines.pop_front();
            }
            // A last line without a line feed has been kept by now and gets its line feed below,
            // so the new line cannot run into it.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    std::string text;
    for (auto piece : lines) {
        text += piece;
        text += '\n';
    }
    text += line;
    text += '\n';
    return text;
}

namespace {

// Process names as the kernel keeps them: at most 15 bytes.
constexpr std::pair<std::string_view, std::string_view> processTable[] = {
    {"gnome-terminal-", "org.gnome.Terminal"},
    {"konsole", "org.kde.konsole"},
    {"code", "com.microsoft.VSCode"},
    {"code-insiders", "com.microsoft.VSCodeInsiders"},
    {"cursor", "com.todesktop.230313mzl4w4u92"},
    {"windsurf", "com.exafunction.windsurf"},
    {"wezterm-gui", "com.github.wez.wezterm"},
    {"kitty", "net.kovidgoyal.kitty"},
    {"ghostty", "com.mitchellh.ghostty"},
    {"xfce4-terminal", "org.xfce.Terminal"},
    {"alacritty", "io.alacritty.Alacritty"},
    {"foot", "org.codeberg.dnkl.foot"},
    {"xterm", "org.invisible-island.xterm"},
    {"tmux: server", "io.github.tmux"},
};

} // namespace

// Names match exactly in their shortened form: gnome-terminal-server arrives as "gnome-terminal-",
// its first 15 bytes.
std::optional<std::string> bundleIDForProcess(std::string_view name) {
    for (const auto& [process, id] : processTable)
        if (name == process) return std::string(id);
    return std::nullopt;
}

// The reverse of bundleIDForProcess. It returns a list because several table rows may share one
// id, and an empty one for an unknown id.
std::vector<std::string> processNamesForBundleID(std::string_view bundleID) {
    std::vector<std::string> names;
    for (const auto& [process, id] : processTable)
        if (bundleID == id) names.emplace_back(process);
    return names;
}

// Programs that are also in the process table have the same id there, so both ways of finding a
// terminal agree.
std::optional<std::string> bundleIDForTermProgram(std::string_view value) {
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"Apple_Terminal", "com.apple.Terminal"}, {"iTerm.app", "com.googlecode.iterm2"},
        {"WezTerm", "com.github.wez.wezterm"},    {"ghostty", "com.mitchellh.ghostty"},
        {"vscode", "com.microsoft.VSCode"},       {"tmux", "io.github.tmux"},
    };
    for (const auto& [program, id] : table)
        if (value == program) return std::string(id);
    return std::nullopt;
}

// Takes a Linux device number apart: the major number is in bits 8 to 19, the minor in bits 0 to 7
// and 20 to 31. 34819 is 0x8803, so major 136 and minor 3 give "pts/3". Each further major stands
// for 256 more terminals: 137 with minor 1 is "pts/257". Zero means no terminal.
std::optional<std::string> terminalName(unsigned long long ttyNumber) {
    if (ttyNumber == 0) return std::nullopt;
    const auto major = (ttyNumber >> 8) & 0xfff;
    const auto minor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
    return std::nullopt;
}

// With takesLock false nothing keeps other writers out. Two such runs at once could read the same
// old file, and the later write would lose the other's line.
void run(std::istream& input, bool takesLock) {
    try {
        const auto agent = dodiProviderFromString(environment("QB_AGENT").value_or(""));
        const auto folder = environment("QB_DIR");
        if (!agent || !folder || folder->empty() || folder->front() != '/') return;
        const bool includeProject = environment("QB_PROJECT") == "1";

        // Read in pieces: a buffer of the whole limit up front costs a short-lived helper more in zeroed
        // pages than the rest of its run.
        std::string bytes;
        char piece[16384];
        // gcount is tested instead of the stream, because the last, shorter piece sets the fail
        // state and still holds bytes.
        while (bytes.size() <= maximumInput && input.read(piece, sizeof piece).gcount() > 0)
            bytes.append(piece, static_cast<std::size_t>(input.gcount()));
        // Dropped and not cut short, since half a JSON document would not parse.
        if (bytes.size() > maximumInput) return;

        Host host;
        long pid = std::atol(environment("QB_PPID").value_or("0").c_str());
        // Walks from the script's parent upwards, 16 processes at most, and stops before pid 1. A
        // missing or unreadable QB_PPID becomes 0 and skips the walk.
        for (int step = 0; step < 16 && pid > 1; ++step) {
            const auto info = ProcessStat::read(pid);
            if (!info) break;
            // The nearest known ancestor wins: inside tmux that is the tmux server, and a terminal
            // further up no longer counts.
            if (!host.bundleID) host.bundleID = bundleIDForProcess(info->name);
            if (includeProject && !host.tty) host.tty = terminalName(static_cast<unsigned long long>(info->ttyNumber));
            pid = info->parent;
        }
        if (!host.bundleID) host.bundleID = bundleIDForTermProgram(environment("TERM_PROGRAM").value_or(""));

        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const auto line = eventLine(bytes, *agent, includeProject, host, now);
        if (!line) return;
        const std::filesystem::path support(*folder);
        const std::filesystem::path file = support / "agent-events.jsonl";
        // Declared outside the branch so that the lock lasts to the end of the block: reading the
        // old file and replacing it have to happen under one hold.
        std::optional<LockHold> hold;
        if (takesLock) {
            createFolders(support, 0700);
            hold.emplace(support / "agent-events.lock");
            if (!hold->taken()) return;
        }
        std::optional<std::string> old;
        struct stat info {};
        // The size is checked first, so an oversized file is never loaded. Without a file, old
        // stays empty and the new line starts one.
        if (::stat(file.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) <= maximumOldFile) {
            std::error_code error;
            old = readWholeFile(file, error);
        }
        // Written while every other session's hook waits for the lock, so not synced: a crash may lose the
        // newest events, never leave half a file.
        writeFileAtomically(file, appendedFile(old, *line),
                            {.fileMode = 0600, .folderMode = 0700, .durable = false, .replaceLink = true});
    } catch (...) {
        // Fail open: the agent goes on whatever happened here.
    }
}

} // namespace quillabode::DodiAgentHook
