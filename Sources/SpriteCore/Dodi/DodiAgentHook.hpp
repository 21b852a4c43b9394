#pragma once

#include "Dodi/DodiProvider.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The hook script the coding agents run on each hooked event, and the work its helper does.
namespace DodiAgentHook {

/// The script text: "#!/bin/sh", the agent, the project flag, the support folder and the helper's path
/// (each in single quotes), then the fixed body. The same arguments give the same bytes.
std::string script(DodiProvider agent, bool includeProject, const std::filesystem::path& support,
                   const std::filesystem::path& helper);

/// "#!/bin/sh", a newline, "exit 0", a newline: what a disconnected hook script becomes.
inline constexpr std::string_view neutralScript = "#!/bin/sh\nexit 0\n";

/// What the helper learns about the process that runs the hook.
struct Host {
    /// The application identifier of the nearest ancestor we know, or of $TERM_PROGRAM.
    std::optional<std::string> bundleID;
    /// The terminal device name of the nearest ancestor that has one ("pts/3", "tty2").
    std::optional<std::string> tty;
};

/// The hook input's event as one line of the events file (compact JSON, no line feed), or nullopt when
/// nothing is to be written. `now` is seconds since 1970.
std::optional<std::string> eventLine(std::string_view input, DodiProvider agent, bool includeProject, const Host& host,
                                     double now);

/// The events file after adding the line: the last 199 usable old lines and the new one, each ended by a
/// line feed. Old content larger than 409,600 bytes is dropped whole.
std::string appendedFile(const std::optional<std::string>& old, std::string_view line);

/// An application identifier for a process name of a terminal or editor, or nullopt.
std::optional<std::string> bundleIDForProcess(std::string_view name);
/// The process names that `bundleIDForProcess` takes for the identifier, in its table's order.
std::vector<std::string> processNamesForBundleID(std::string_view bundleID);
/// An application identifier for $TERM_PROGRAM, or nullopt.
std::optional<std::string> bundleIDForTermProgram(std::string_view value);
/// A device name from a process's tty_nr: "pts/N" or "ttyN", else nullopt.
std::optional<std::string> terminalName(unsigned long long ttyNumber);

/// The start time of a process in clock ticks since boot, as /proc writes it, or nullopt when it is gone.
std::optional<std::string> processStartTime(long pid);

/// Takes the events file's lock: the folder "agent-events.lock" (its creation is the test-and-set) holding a
/// "pid" file of "<process id> <start time>". At most `tries` attempts with `pause` between them (25 ms when
/// empty). A lock is broken when its holder is gone (the id is free or names a process started later), or when
/// it is older than 10 seconds and has no usable id; at the 10th try the age also breaks a live holder that
/// hangs. False when the lock stayed busy.
bool takeLock(const std::filesystem::path& lock, int tries = 20, const std::function<void()>& pause = {});
/// Removes the pid file and the lock folder.
void releaseLock(const std::filesystem::path& lock);

/// The whole run of the helper, from the environment the script exports: reads the input (at most
/// 1 MiB), walks the process tree from QB_PPID, and rewrites the events file in QB_DIR under the lock, which
/// it takes itself unless the calling script already holds it (scripts installed by earlier versions).
/// Never throws.
void run(std::istream& input, bool takesLock = true);

} // namespace DodiAgentHook

} // namespace quillabode
