#include "Dodi/DodiAgentHook.hpp"

#include "Dodi/DodiAgentTarget.hpp"
#include "Dodi/DodiShellQuoting.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <istream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace quillabode::DodiAgentHook {

namespace {

// The fixed body. The shell takes the lock; the helper reads the event and rewrites the file while the
// lock is held. Logging must never change the agent's behaviour: every path ends with status 0 and no output.
constexpr std::string_view body = R"SH(umask 077
set -f
exec >/dev/null 2>&1
[ -x "$QB_HELPER" ] || exit 0
/bin/mkdir -p "$QB_DIR" || exit 0
QB_LOCK="$QB_DIR/agent-events.lock"

# qb_start = the start time of a process in clock ticks since boot, from /proc; empty when it is gone.
# Only shell built-ins: waiting writers must not flood a busy machine with processes.
qb_start_of() {
    qb_start=''
    qb_stat=''
    IFS= read -r qb_stat <"/proc/$1/stat" || return 1
    qb_stat=${qb_stat##*) }
    # shellcheck disable=SC2086
    set -- $qb_stat
    [ "$#" -ge 20 ] || return 1
    shift 19
    qb_start=$1
}

# A short bounded lock protects the rewrite across overlapping sessions. A lock whose holder is gone (its
# id is free or belongs to a process started later) or that is older than 10 seconds is broken.
qb_try=0
while ! /bin/mkdir "$QB_LOCK" 2>/dev/null; do
    qb_try=$((qb_try + 1))
    [ "$qb_try" -ge 20 ] && exit 0
    qb_owner=''
    IFS= read -r qb_owner <"$QB_LOCK/pid"
    qb_pid=${qb_owner%% *}
    qb_broken=0
    qb_alive=0
    case $qb_pid in
    '' | *[!0-9]*) ;;
    *)
        qb_start_of "$qb_pid"
        if [ "$qb_start" != "${qb_owner#* }" ]; then
            qb_broken=1
        else
            qb_alive=1
        fi
        ;;
    esac
    # The age is a backstop for a lock without a usable id, and for a live holder that hangs.
    if [ "$qb_broken" = 0 ] && { [ "$qb_alive" = 0 ] || [ "$qb_try" = 10 ]; }; then
        qb_modified=$(/usr/bin/stat -c %Y "$QB_LOCK" 2>/dev/null)
        qb_now=$(/bin/date +%s)
        case $qb_modified in
        '' | *[!0-9]*) ;;
        *)
            if [ $((qb_now - qb_modified)) -gt 10 ]; then
                qb_broken=1
            fi
            ;;
        esac
    fi
    if [ "$qb_broken" = 1 ]; then
        /bin/rm -f "$QB_LOCK/pid"
        /bin/rmdir "$QB_LOCK" 2>/dev/null
    fi
    /bin/sleep 0.025
done
# shellcheck disable=SC2090
trap '/bin/rm -f "$QB_LOCK/pid"; /bin/rmdir "$QB_LOCK"' EXIT
trap 'exit 0' HUP INT TERM
qb_start_of "$$"
printf '%s %s\n' "$$" "$qb_start" >"$QB_LOCK/pid"

QB_PPID=$PPID
# shellcheck disable=SC2090
export QB_AGENT QB_PROJECT QB_DIR QB_PPID
"$QB_HELPER" hook-event
exit 0
)SH";

constexpr std::size_t maximumInput = 1'048'576;
constexpr std::size_t maximumOldFile = 409'600;
constexpr std::size_t keptOldLines = 199;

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

struct ProcessInfo {
    std::string name;
    long parent = 0;
    unsigned long long ttyNumber = 0;
};

std::optional<ProcessInfo> readProcess(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessInfo info;
    info.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long group = 0, session = 0;
    if (!(rest >> state >> info.parent >> group >> session >> info.ttyNumber)) return std::nullopt;
    return info;
}

} // namespace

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
    line["ts"] = std::floor(now * 1000) / 1000;
    if (host.bundleID) {
        const auto id = DodiAgentTarget::canonicalBundleID(*host.bundleID);
        if (bundleIDAllowed(id)) line["terminal_bundle_id"] = id;
    }
    if (includeProject) {
        // The reader's own rule, so a line written here is never dropped there for its folder name.
        const auto cwd = json_read::string(document->value("cwd", Json()));
        if (cwd && cwd->starts_with("/") && DodiAgentTarget::validDirectoryMetadata(*cwd)) line["cwd"] = *cwd;
        if (host.tty) {
            const auto device = "/dev/" + *host.tty;
            if (DodiAgentTarget::parseTTY(device) == device) line["tty"] = device;
        }
    }
    std::string text;
    try {
        text = encodeJson(line, JsonStyle::compact);
    } catch (const JsonEncodingError&) {
        return std::nullopt;
    }
    if (text.size() > 2048) return std::nullopt;
    return text;
}

std::string appendedFile(const std::optional<std::string>& old, std::string_view line) {
    std::deque<std::string_view> lines;
    if (old && old->size() <= maximumOldFile && UnicodeText::isValidUTF8(*old)) {
        std::string_view rest = *old;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const auto piece = rest.substr(0, end);
            if (!piece.empty() && utf16Length(piece) <= 2048) {
                lines.push_back(piece);
                if (lines.size() > keptOldLines) lines.pop_front();
            }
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

std::optional<std::string> bundleIDForProcess(std::string_view name) {
    // Process names as the kernel keeps them: at most 15 bytes.
    static const std::pair<std::string_view, std::string_view> table[] = {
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
    for (const auto& [process, id] : table)
        if (name == process) return std::string(id);
    return std::nullopt;
}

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

std::optional<std::string> terminalName(unsigned long long ttyNumber) {
    if (ttyNumber == 0) return std::nullopt;
    const auto major = (ttyNumber >> 8) & 0xfff;
    const auto minor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
    return std::nullopt;
}

void run(std::istream& input) {
    try {
        const auto agent = dodiProviderFromString(environment("QB_AGENT").value_or(""));
        const auto folder = environment("QB_DIR");
        if (!agent || !folder || folder->empty() || folder->front() != '/') return;
        const bool includeProject = environment("QB_PROJECT") == "1";

        // Read in pieces: a buffer of the whole limit up front costs a short-lived helper more in zeroed
        // pages than the rest of its run.
        std::string bytes;
        char piece[16384];
        while (bytes.size() <= maximumInput && input.read(piece, sizeof piece).gcount() > 0)
            bytes.append(piece, static_cast<std::size_t>(input.gcount()));
        if (bytes.size() > maximumInput) return;

        Host host;
        long pid = std::atol(environment("QB_PPID").value_or("0").c_str());
        for (int step = 0; step < 16 && pid > 1; ++step) {
            const auto info = readProcess(pid);
            if (!info) break;
            if (!host.bundleID) host.bundleID = bundleIDForProcess(info->name);
            if (includeProject && !host.tty) host.tty = terminalName(info->ttyNumber);
            pid = info->parent;
        }
        if (!host.bundleID) host.bundleID = bundleIDForTermProgram(environment("TERM_PROGRAM").value_or(""));

        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const auto line = eventLine(bytes, *agent, includeProject, host, now);
        if (!line) return;
        const std::filesystem::path file = std::filesystem::path(*folder) / "agent-events.jsonl";
        std::optional<std::string> old;
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) <= maximumOldFile) {
            std::error_code error;
            old = readWholeFile(file, error);
        }
        // Written while every other session's hook waits for the lock, so not synced: a crash may lose the
        // newest events, never leave half a file.
        writeFileAtomically(file, appendedFile(old, *line), {.fileMode = 0600, .folderMode = 0700, .durable = false});
    } catch (...) {
        // Fail open: the agent goes on whatever happened here.
    }
}

} // namespace quillabode::DodiAgentHook
