#pragma once

#include "Dodi/DodiProvider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// What an agent session is doing, as the hook script reports it.
enum class DodiAgentPhase { working, needsYou, done };

std::string_view toString(DodiAgentPhase phase);
std::optional<DodiAgentPhase> dodiAgentPhaseFromString(std::string_view raw);
/// "WORKING", "NEEDS YOU", "DONE".
std::string_view title(DodiAgentPhase phase);
/// How long after its timestamp an event of the phase keeps its session live, in seconds.
double lifetime(DodiAgentPhase phase);

/// One line of the events file.
struct DodiAgentEvent {
    DodiProvider agent = DodiProvider::claude;
    DodiAgentPhase event = DodiAgentPhase::working;
    std::string sessionID;
    std::optional<std::string> cwd;
    std::optional<std::string> tty;
    std::optional<std::string> terminalBundleID;
    /// Seconds since 1970-01-01 UTC.
    double timestamp = 0;

    bool operator==(const DodiAgentEvent&) const = default;

    /// The longest line a reader takes, in bytes.
    static constexpr std::size_t maximumLineBytes = 2048;
    /// The lines a block keeps, counted from its end.
    static constexpr std::size_t maximumLines = 200;

    /// The event of one line (without its line feed), or nullopt when the line is not a valid event.
    static std::optional<DodiAgentEvent> parse(std::string_view line);
    /// The valid events of the last 200 pieces of the block, in file order.
    static std::vector<DodiAgentEvent> parseLines(std::string_view data);

    /// The session's identity: "<agent>:<session id>".
    std::string key() const;
    /// "Claude is working", "Codex needs you", "Claude finished".
    std::string phrase() const;
    /// The last path component of cwd, trailing slashes ignored.
    std::optional<std::string> project() const;
    /// cwd when it is an absolute path.
    std::optional<std::string> projectDirectory() const;
    /// A copy without cwd and tty.
    DodiAgentEvent excludingProjectMetadata() const;
};

} // namespace quillabode
