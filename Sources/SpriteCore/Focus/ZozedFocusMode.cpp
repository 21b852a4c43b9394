#include "Focus/ZozedFocusMode.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"

#include <chrono>
#include <string>

namespace quillabode {

namespace {

/// Time the runner may need after SIGTERM before it has killed and reaped a command.
constexpr double endingGrace = 1.5;

void logFailure(std::string_view name) { Log::error(Log::format("Zozed: Shortcut %@ didn't run", {name})); }

} // namespace

ZozedFocusMode::ZozedFocusMode(SettingsStore& defaults, std::shared_ptr<const FocusModeCommands> commands,
                               MainThread::Poster poster, ZozedFocusModeOptions options)
    : defaults_(defaults), commands_(std::move(commands)), poster_(std::move(poster)), options_(options),
      progress_(std::make_shared<Progress>()), cancellation_(std::make_shared<ProcessCancellation>()),
      alive_(std::make_shared<ZozedFocusMode*>(this)), queue_(std::string(queueLabel)) {}

ZozedFocusMode::~ZozedFocusMode() {
    alive_.reset();
    queue_.cancelPending();
    cancellation_->cancel();
}

void ZozedFocusMode::update(bool focusing, bool force) {
    if (released_) return;
    if (!force && lastFocusing_ == focusing) return;
    lastFocusing_ = focusing;
    const bool enabled = defaults_.boolean(enabledKey).value_or(false);
    const bool owned = defaults_.boolean(ownedKey).value_or(false);
    const auto command = FocusModeLink::command(enabled, focusing, owned);
    if (!command) return;

    // Decided now, before the command runs: the next update already sees it.
    defaults_.setBool(ownedKey, *command == FocusModeLink::Command::on);
    const std::uint64_t generation = ++generation_;
    lastIssued_ = command;
    queue_.async([commands = commands_, cancellation = cancellation_, progress = progress_, poster = poster_,
                  alive = std::weak_ptr<ZozedFocusMode*>(alive_), timeout = options_.commandTimeout, command = *command,
                  generation] {
        const std::string_view name = FocusModeLink::shortcut(command);
        const bool succeeded = commands->run(name, timeout, cancellation.get()).has_value();
        // A run cut short by quitting is no failure of the shortcut: the release that cut it says what happened.
        if (!succeeded && !cancellation->isCancelled()) logFailure(name);
        {
            std::lock_guard lock(progress->mutex);
            progress->generation = generation;
            progress->succeeded = succeeded;
        }
        poster([alive, command, generation, succeeded] {
            if (const auto self = alive.lock()) (*self)->finished(generation, command, succeeded);
        });
    });
}

void ZozedFocusMode::finished(std::uint64_t generation, FocusModeLink::Command command, bool succeeded) {
    // A later command has decided the flag since; this result no longer speaks for it.
    if (released_ || generation != generation_ || succeeded) return;
    // A failed on-command leaves nothing to turn off. A failed off-command leaves Do Not Disturb on
    // and ours: keep owning it so a later evaluation or quitting turns it off.
    defaults_.setBool(ownedKey, command == FocusModeLink::Command::off);
}

void ZozedFocusMode::releaseForQuit() {
    if (released_) return;
    released_ = true;
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(options_.quitBudget));
    auto remaining = [&] { return std::chrono::duration<double>(deadline - SteadyClock::now()).count(); };

    // Whatever is still on its way is overtaken by this release: drop queued commands and end the
    // running one, then turn off once.
    const std::uint64_t issued = generation_++;
    queue_.cancelPending();
    cancellation_->cancel();
    const bool idle = queue_.waitUntilIdle(remaining());
    bool offDone = false;
    {
        std::lock_guard lock(progress_->mutex);
        offDone = progress_->generation == issued && progress_->succeeded;
    }
    // The flag says off once an off-command is issued; until it has worked, Do Not Disturb may still
    // be on (a command dropped, cut short, or failed with its result not yet back).
    const bool owned = defaults_.boolean(ownedKey).value_or(false);
    const bool offPending = lastIssued_ == FocusModeLink::Command::off && !offDone;
    if (!owned && !offPending) return;

    const double timeout = remaining() - endingGrace;
    bool succeeded = false;
    if (idle && timeout > 0) succeeded = commands_->run(FocusModeLink::offShortcut, timeout).has_value();
    if (!succeeded) logFailure(FocusModeLink::offShortcut);
    defaults_.setBool(ownedKey, !succeeded);
}

} // namespace quillabode
