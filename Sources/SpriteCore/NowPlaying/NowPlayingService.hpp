#pragma once

#include "Foundation/DelayedQueue.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/UUID.hpp"
#include "NowPlaying/NowPlayingHelperLauncher.hpp"
#include "NowPlaying/NowPlayingLines.hpp"
#include "NowPlaying/NowPlayingParser.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

/// Runs the now-playing helper: keeps its stream going (restarting it with a growing delay when it fails),
/// turns its lines into tracks for the main thread and passes media commands to it. Main thread only,
/// apart from the work it does on its own serial queue.
class NowPlayingService {
public:
    enum class Command { play = 0, pause = 1, toggle = 2, next = 4, previous = 5 };
    static std::optional<Command> commandFromRawValue(long long rawValue);

    /// The helper program's file name.
    static constexpr const char* helperName = "quillabode-now-playing";
    /// Where the application's helper is: beside the running program (a build), else in
    /// ../libexec/quillabode from its folder (an installation under a prefix).
    static std::filesystem::path standardHelper();
    /// The same for another program.
    static std::filesystem::path standardHelper(const std::filesystem::path& program);

    struct Environment {
        /// The helper program, run with the mode as its arguments; without it, or when nothing is there,
        /// the helper is not available.
        std::optional<std::filesystem::path> helper;
        /// The serial queue all helper work runs on (the real one is "com.quillabode.now-playing").
        std::unique_ptr<DelayedQueue> queue;
        std::unique_ptr<NowPlayingHelperLauncher> launcher;
        /// Hands deliveries to the main thread.
        MainThread::Poster toMain;
    };

    static constexpr double watchdogDelay = 15;
    static constexpr double maximumRetry = 60;
    static constexpr double commandLimit = 5;

    explicit NowPlayingService(Environment environment);
    /// The application's service: the standard helper, the real queue, launcher and main-thread poster.
    NowPlayingService();
    /// Ends the helper's processes and waits for them; the owner stops the service first.
    ~NowPlayingService();
    NowPlayingService(const NowPlayingService&) = delete;
    NowPlayingService& operator=(const NowPlayingService&) = delete;

    /// Every delivery: the track (none when nothing plays or the helper failed) and whether the helper
    /// reports. Called on the main thread only.
    std::function<void(const std::optional<NowPlayingTrack>&, bool available)> onUpdate;

    void start();
    /// Stops everything now and reports no track and unavailability at once.
    void stop();
    /// Passes the command to `player` (the helper's name from the track shown; else the player the helper
    /// picks) once the helper has reported in this run; else drops it.
    void send(Command command, const std::optional<std::string>& player = std::nullopt);
    /// Asks the helper to bring `player`, else the player of that identifier, else the current one forward.
    /// `done` runs on the main thread with whether it did, and the player's process id when the helper told
    /// it; it does not run when the service is stopped first.
    using RaiseDone = std::function<void(bool raised, std::optional<long> processID)>;
    void raise(const std::string& bundleIdentifier, const std::optional<std::string>& player, RaiseDone done);

    bool isActive() const { return active_; }

private:
    std::optional<std::filesystem::path> helperProgram() const;
    static ProcessRequest helperRequest(const std::filesystem::path& program, std::vector<std::string> mode);

    // Queue side.
    void launch(const UUID& token);
    void cleanUp();
    void fail(const UUID& token);
    void read(const UUID& token, std::uint64_t run, std::string bytes);
    void exited(const UUID& token, std::uint64_t run);
    void watchdog(const UUID& token, std::uint64_t run);
    void runCommand(const UUID& token, std::vector<std::string> mode, RaiseDone done);
    void deliver(const std::optional<NowPlayingTrack>& track, bool available, const UUID& token);

    Environment env_;
    // Main side.
    UUID generation_;
    bool active_ = false;
    // Lets late main-thread deliveries find out that the service is gone.
    std::shared_ptr<NowPlayingService*> anchor_;
    // Queue side.
    UUID workerGeneration_;
    std::shared_ptr<NowPlayingHelperProcess> process_;
    std::uint64_t processRun_ = 0;
    std::uint64_t runCounter_ = 0;
    std::map<std::uint64_t, std::shared_ptr<NowPlayingHelperProcess>> commands_;
    NowPlayingParser parser_;
    NowPlayingLines lines_;
    double retry_ = 1;
    bool received_ = false;
    double startedAt_ = 0;
};

} // namespace quillabode
