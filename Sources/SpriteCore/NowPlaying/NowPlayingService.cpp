/*
 * Keeps one streaming helper process running, turns its output into track updates, and starts
 * short-lived helper processes for commands. Session state such as active_ and generation_ belongs
 * to the main thread, while the process, splitter, parser and command table are used in tasks on
 * the queue. Output goes from the launcher's thread to the queue, through splitter and parser, and
 * then to the main thread. Each session has a random token and each process a run number, so late
 * work from an earlier one is recognised and dropped. A stream failure leads to a restart after a
 * growing delay.
 */
#include "NowPlaying/NowPlayingService.hpp"

#include "Foundation/Paths.hpp"

#include <cerrno>
#include <charconv>
#include <limits>

namespace quillabode {

namespace {

/// What a command process said on its standard output, kept short.
struct CommandOutput {
    // The launcher's thread writes the text and the queue reads it.
    std::mutex mutex;
    std::string text;
};

// The whole first line has to be a positive number: "1234\n" gives 1234, while "", "12a" and "-5"
// give none.
std::optional<long> processIDFrom(const std::string& text) {
    long value = 0;
    std::size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos) end = text.size();
    const auto [rest, error] = std::from_chars(text.data(), text.data() + end, value);
    if (error != std::errc() || rest != text.data() + end || value <= 0) return std::nullopt;
    return value;
}

} // namespace

std::optional<NowPlayingService::Command> NowPlayingService::commandFromRawValue(long long rawValue) {
    switch (rawValue) {
    case 0: return Command::play;
    case 1: return Command::pause;
    case 2: return Command::toggle;
    case 4: return Command::next;
    case 5: return Command::previous;
    default: return std::nullopt;
    }
}

// Closures sent to the main thread hold anchor_ weakly and reach the service through it, so one
// that runs after destruction finds no service instead of a dangling pointer.
NowPlayingService::NowPlayingService(Environment environment)
    : env_(std::move(environment)), generation_(UUID::random()), anchor_(std::make_shared<NowPlayingService*>(this)),
      workerGeneration_(UUID::random()) {}

NowPlayingService::NowPlayingService()
    : NowPlayingService(Environment{standardHelper(),
                                    std::make_unique<DelayedSerialQueue>("com.quillabode.now-playing"),
                                    std::make_unique<ThreadedHelperLauncher>(), MainThread::poster()}) {}

std::filesystem::path NowPlayingService::standardHelper() { return standardHelper(Paths::executable()); }

std::filesystem::path NowPlayingService::standardHelper(const std::filesystem::path& program) {
    return Paths::helper(helperName, program);
}

NowPlayingService::~NowPlayingService() {
    *anchor_ = nullptr;
    // The processes' handlers post to the queue, so they end before it does.
    env_.launcher->shutdown();
    // Ended by hand while the members its tasks use still exist.
    env_.queue.reset();
}

// Looked up anew for each launch and command, so a helper that appears later is found by the next
// retry. The error code keeps a failing lookup from throwing.
std::optional<std::filesystem::path> NowPlayingService::helperProgram() const {
    std::error_code error;
    if (!env_.helper || !std::filesystem::exists(*env_.helper, error)) return std::nullopt;
    return env_.helper;
}

ProcessRequest NowPlayingService::helperRequest(const std::filesystem::path& program, std::vector<std::string> mode) {
    ProcessRequest request;
    request.executable = program;
    request.arguments = std::move(mode);
    // The service ends its helpers itself; the deadline only guards against a runaway.
    request.timeout = std::numeric_limits<double>::infinity();
    request.killGrace = 2;
    return request;
}

void NowPlayingService::start() {
    if (active_) return;
    active_ = true;
    // The token is kept twice, in generation_ for the main thread and in workerGeneration_ for the
    // queue, so neither side reads the other's copy. A retry still waiting from an earlier session
    // carries the old token and ends at once.
    generation_ = UUID::random();
    const UUID token = generation_;
    env_.queue->async([this, token] {
        workerGeneration_ = token;
        retry_ = 1;
        launch(token);
    });
}

void NowPlayingService::launch(const UUID& token) {
    if (token != workerGeneration_) return;
    cleanUp();
    // Half a line or old fields from the previous process must not mix with the new one's output.
    parser_ = NowPlayingParser();
    lines_ = NowPlayingLines();
    received_ = false;
    startedAt_ = env_.queue->uptime();
    const auto found = helperProgram();
    if (!found) {
        fail(token);
        return;
    }
    // The token stays the same across restarts within a session; the run number tells the old
    // process's late output and exit from the new one's.
    const std::uint64_t run = ++runCounter_;
    NowPlayingHelperLauncher::Handlers handlers;
    handlers.output = [this, token, run](std::string bytes) {
        env_.queue->async(
            [this, token, run, bytes = std::move(bytes)]() mutable { read(token, run, std::move(bytes)); });
    };
    handlers.exited = [this, token, run] { env_.queue->async([this, token, run] { exited(token, run); }); };
    // The handlers only post to the queue, and this method is itself a queue task, so process_ and
    // processRun_ are set before any of their work is looked at.
    process_ = env_.launcher->start(helperRequest(*found, {"stream"}), std::move(handlers));
    processRun_ = run;
    if (!process_) {
        fail(token);
        return;
    }
    env_.queue->after(watchdogDelay, [this, token, run] { watchdog(token, run); });
}

void NowPlayingService::read(const UUID& token, std::uint64_t run, std::string bytes) {
    if (token != workerGeneration_ || !process_ || processRun_ != run || bytes.empty()) return;
    std::vector<std::string> complete;
    // Too much data without a usable line counts as a failure of the helper, just like a line the
    // parser refuses.
    try {
        complete = lines_.append(bytes);
    } catch (const NowPlayingParser::ParseError&) {
        fail(token);
        return;
    }
    for (const auto& line : complete) {
        std::optional<NowPlayingTrack> track;
        try {
            track = parser_.consume(line);
        } catch (const NowPlayingParser::ParseError&) {
            // A helper that writes something else is not one we can follow; the rest of the chunk goes too.
            fail(token);
            return;
        }
        received_ = true;
        // The delay starts over only once a run has lasted as long as the watchdog's wait. A
        // helper that writes one line and dies straight away keeps backing off.
        if (env_.queue->uptime() >= startedAt_ + watchdogDelay) retry_ = 1;
        // An empty track with true means that the helper works but has nothing to show; fail sends
        // false.
        deliver(track, true, token);
    }
}

void NowPlayingService::exited(const UUID& token, std::uint64_t run) {
    if (token != workerGeneration_ || !process_ || processRun_ != run) return;
    fail(token);
}

// Ends a run that has not produced a single accepted line in time. Once one has arrived, a silent
// helper is left alone, as nothing may be changing.
void NowPlayingService::watchdog(const UUID& token, std::uint64_t run) {
    if (token != workerGeneration_ || !process_ || processRun_ != run || received_) return;
    fail(token);
}

// The process is let go first, so its own exit, arriving later, does not count as a second
// failure. The waits grow 1, 2, 4 and so on up to maximumRetry.
void NowPlayingService::fail(const UUID& token) {
    if (token != workerGeneration_) return;
    cleanUp();
    received_ = false;
    deliver(std::nullopt, false, token);
    const double delay = retry_;
    retry_ = std::min(delay * 2, maximumRetry);
    env_.queue->after(delay, [this, token] { launch(token); });
}

// process_ is emptied before the process is asked to end, and nothing waits for it: its remaining
// output and exit are then ignored by read and exited.
void NowPlayingService::cleanUp() {
    auto process = std::move(process_);
    process_.reset();
    processRun_ = 0;
    if (process && process->isRunning()) process->terminate();
}

void NowPlayingService::deliver(const std::optional<NowPlayingTrack>& track, bool available, const UUID& token) {
    if (!env_.toMain) return;
    // The session is checked on the main thread at the moment of delivery, so an update posted
    // before stop or a restart of the service never reaches onUpdate.
    env_.toMain([anchor = std::weak_ptr(anchor_), track, available, token] {
        const auto held = anchor.lock();
        NowPlayingService* self = held ? *held : nullptr;
        if (!self || !self->active_ || self->generation_ != token || !self->onUpdate) return;
        self->onUpdate(track, available);
    });
}

void NowPlayingService::stop() {
    active_ = false;
    generation_ = UUID::random();
    // Waits for the queue, so when stop returns the helpers have been told to end and every task
    // with the old token will be turned away.
    env_.queue->sync([this] {
        workerGeneration_ = UUID::random();
        cleanUp();
        for (auto& [identifier, command] : commands_)
            if (command && command->isRunning()) command->terminate();
        commands_.clear();
    });
    // The new generation_ blocks updates still under way, so the last one is given directly.
    if (onUpdate) onUpdate(std::nullopt, false);
}

void NowPlayingService::send(Command command, const std::optional<std::string>& player) {
    if (!active_) return;
    const UUID token = generation_;
    // The helper gets the command as its raw value in decimal, followed by the player's name if
    // the caller gave one.
    std::vector<std::string> mode{"send", std::to_string(static_cast<int>(command))};
    if (player) mode.push_back(*player);
    env_.queue->async([this, token, mode = std::move(mode)]() mutable { runCommand(token, std::move(mode), nullptr); });
}

void NowPlayingService::raise(const std::string& bundleIdentifier, const std::optional<std::string>& player,
                              RaiseDone done) {
    if (!active_) return;
    const UUID token = generation_;
    std::vector<std::string> mode{"raise", bundleIdentifier};
    if (player) mode.push_back(*player);
    env_.queue->async([this, token, mode = std::move(mode), done = std::move(done)]() mutable {
        runCommand(token, std::move(mode), std::move(done));
    });
}

void NowPlayingService::runCommand(const UUID& token, std::vector<std::string> mode, RaiseDone done) {
    // Commands are dropped until the stream has delivered a line in its current run, the sign that
    // the helper works.
    if (token != workerGeneration_ || !received_) return;
    const auto found = helperProgram();
    if (!found) return;
    const std::uint64_t identifier = ++runCounter_;
    auto output = std::make_shared<CommandOutput>();
    NowPlayingHelperLauncher::Handlers handlers;
    if (done)
        handlers.output = [output](std::string bytes) {
            std::lock_guard lock(output->mutex);
            // The limit is tested before adding, so at most 255 + 256 = 511 bytes are kept.
            if (output->text.size() < 256) output->text += bytes.substr(0, 256);
        };
    handlers.exited = [this, identifier, output, token, done = std::move(done)] {
        env_.queue->async([this, identifier, output, token, done] {
            const auto command = commands_.find(identifier);
            // The entry is gone if the time limit or stop removed it first; the raise then counts
            // as failed, whatever the process wrote.
            const bool known = command != commands_.end();
            if (known) commands_.erase(command);
            // A raise that had to be ended still gets its answer, so the caller can fall back.
            if (!done) return;
            std::string text;
            {
                std::lock_guard lock(output->mutex);
                text = output->text;
            }
            // The first line says "raised" when the player came forward, then its process id when known.
            const bool raised = known && text.rfind("raised", 0) == 0;
            const std::size_t feed = text.find('\n');
            const auto pid = feed == std::string::npos ? std::nullopt : processIDFrom(text.substr(feed + 1));
            if (!env_.toMain) return;
            env_.toMain([anchor = std::weak_ptr(anchor_), token, done, raised, pid] {
                const auto held = anchor.lock();
                NowPlayingService* self = held ? *held : nullptr;
                if (!self || !self->active_ || self->generation_ != token) return;
                done(raised, pid);
            });
        });
    };
    auto request = helperRequest(*found, std::move(mode));
    auto process = env_.launcher->start(std::move(request), std::move(handlers));
    if (!process) return;
    // Stored before the exit task can run, since that task waits behind this one on the queue.
    commands_[identifier] = process;
    // A command that finished in time has already removed its entry, and identifiers are not
    // reused, so this cannot hit a later one.
    env_.queue->after(commandLimit, [this, identifier] {
        const auto command = commands_.find(identifier);
        if (command == commands_.end()) return;
        if (command->second->isRunning()) command->second->terminate();
        commands_.erase(command);
    });
}

} // namespace quillabode
