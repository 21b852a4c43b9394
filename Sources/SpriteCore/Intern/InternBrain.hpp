#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// One bounded child-process run: an absolute program, its arguments (no shell), its complete
/// environment, its folder and the text for its standard input.
struct InternProcessCommand {
    std::string executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string workingDirectory;
    std::string input;
    /// Seconds.
    double timeout = 0;

    bool operator==(const InternProcessCommand&) const = default;
};

struct InternProcessResult {
    /// The exit code, or the signal number when a signal ended the child.
    std::int32_t status = 0;
    /// Standard output and standard error as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string output;
    std::string errorOutput;

    bool operator==(const InternProcessResult&) const = default;
};

/// The caller gave up before anything was started.
class InternCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The request was cancelled."; }
};

/// Runs one command to its end. Blocks its thread: callers run it off the main thread and stop it
/// through the token.
class InternProcessExecuting {
public:
    virtual ~InternProcessExecuting() = default;
    /// The result (a non-zero status is not a failure), or throws: InternError invalid("Brain command")
    /// before anything starts when the command is outside the limits; InternCancelled when the token
    /// was stopped before the launch; std::system_error when the program cannot start; InternError
    /// invalid("Brain response too large") when the outputs together pass their cap; InternError
    /// timedOut after the time-out or a stop of the token once the child runs.
    virtual InternProcessResult execute(const InternProcessCommand& command, std::stop_token stop = {}) = 0;
};

/// The executor the app uses: each child in a process group of its own, with no inherited descriptor
/// beyond 0-2; on a time-out, overflow or stop the group gets SIGTERM and one second later SIGKILL.
class InternLocalProcessExecutor final : public InternProcessExecuting {
public:
    static constexpr double longestTimeout = 180;
    static constexpr std::size_t largestInput = 200'000;
    static constexpr std::size_t largestOutput = 1'000'000;
    static constexpr double killGrace = 1.0;

    InternProcessResult execute(const InternProcessCommand& command, std::stop_token stop = {}) override;
};

enum class InternBrainKind { claudeCode, codex };
enum class InternBrainReadiness { missing, installed, signedIn };

std::string_view rawValue(InternBrainKind kind);
std::optional<InternBrainKind> brainKindFromRaw(std::string_view raw);
std::string_view rawValue(InternBrainReadiness readiness);
std::optional<InternBrainReadiness> brainReadinessFromRaw(std::string_view raw);

struct InternBrainLocation {
    InternBrainKind kind = InternBrainKind::claudeCode;
    std::optional<std::string> executable;
    InternBrainReadiness readiness = InternBrainReadiness::missing;
    std::vector<std::string> setupSteps;

    bool operator==(const InternBrainLocation&) const = default;
};

using InternEnvironment = std::map<std::string, std::string>;

/// This process's environment variables, for the brain's child processes.
InternEnvironment processEnvironment();

/// Finds a brain's program and asks it whether the user is signed in.
class BrainLocator {
public:
    static constexpr double statusTimeout = 15;

    /// Whether a program exists at a path; callable from any thread.
    using ExistenceTest = std::function<bool(const std::string& path)>;

    BrainLocator(std::string home, InternEnvironment environment, ExistenceTest executableExists,
                 std::shared_ptr<InternProcessExecuting> executor);
    BrainLocator(std::string home, InternEnvironment environment, std::shared_ptr<InternProcessExecuting> executor);

    /// Never fails: anything unexpected from the status command reads as installed, not signed in.
    InternBrainLocation locate(InternBrainKind kind, std::stop_token stop = {}) const;

    /// The paths tried, in order.
    std::vector<std::string> candidates(InternBrainKind kind) const;

    /// The only environment a brain's child ever gets: ten variables of ours when set, HOME, TERM
    /// "dumb" and a PATH of the fixed folders followed by our absolute PATH entries.
    static InternEnvironment safeEnvironment(const InternEnvironment& environment, const std::string& home);

    /// Whether the path names a regular file we may execute.
    static bool isExecutableFile(const std::string& path);

    const std::string& home() const { return home_; }
    const InternEnvironment& environment() const { return environment_; }

private:
    std::string home_;
    InternEnvironment environment_;
    ExistenceTest executableExists_;
    std::shared_ptr<InternProcessExecuting> executor_;
};

/// Asks the brain one question and gives back its answer text.
class InternBrainRunning {
public:
    virtual ~InternBrainRunning() = default;
    virtual std::string reply(const std::string& message, std::stop_token stop = {}) = 0;
};

/// Runs a signed-in Claude Code once, tool-free, in an empty private folder that is always removed.
class InternBrainRunner final : public InternBrainRunning {
public:
    static constexpr double conversationTimeout = 90;
    static constexpr std::size_t largestMessage = 120'000;
    static constexpr std::size_t largestAnswer = 32'768;
    static constexpr std::string_view folderPrefix = "quillabode-intern-";

    InternBrainRunner(InternBrainLocation location, std::shared_ptr<InternProcessExecuting> executor,
                      InternEnvironment environment, std::string home);

    std::string reply(const std::string& message, std::stop_token stop = {}) override;

    static const std::string& systemPrompt();
    /// The arguments of the conversation command, in order.
    static std::vector<std::string> conversationArguments();
    /// The stream-JSON line written to the tool's standard input.
    static std::string inputLine(const std::string& message);

private:
    InternBrainLocation location_;
    std::shared_ptr<InternProcessExecuting> executor_;
    InternEnvironment environment_;
    std::string home_;
};

} // namespace quillabode
