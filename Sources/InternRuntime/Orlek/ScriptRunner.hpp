#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// What a script run gave: its standard output as text (empty when it was not valid UTF-8) and its
/// termination status (the exit status, the signal number when a signal ended it, -1 when it never ran).
struct ScriptRun {
    std::string out;
    int status = -1;
    bool operator==(const ScriptRun&) const = default;
};

/// The environment of the user's scripts: ours, with "GTASKS_ACCOUNT" set to the account (replacing an
/// inherited value) and without the voice service's key, which no script needs.
std::vector<std::string> scriptEnvironment(const std::vector<std::string>& inherited, std::string_view account);

/// Our own environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

/// Runs the executable (a path, never searched for) with the arguments, standard error discarded. When
/// the timeout passes, the script's whole process group is asked to end, and killed two seconds later if
/// it has not; whatever it printed until then is returned. An account that is not "work" or "personal"
/// runs nothing. Blocks the calling thread: call it off the main thread.
ScriptRun runScript(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::string_view account, double timeout);

} // namespace quillabode::orlek
