/*
 * Runs the sign-in tool as a child process for the configured account and turns its exit status
 * into the message the settings page shows. Each launch takes a new serial number, and the report
 * of its end is posted to the main thread, where it counts only if that number is still current.
 * The changed callback follows each new message.
 */
#include "Intern/OrlekInternRuntimeEmail.hpp"

#include "Foundation/MainThread.hpp"
#include "Orlek/ChildProcess.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/EmailConnection.hpp"
#include "Orlek/ScriptRunner.hpp"

#include <filesystem>

namespace quillabode {

OrlekInternRuntimeEmail::OrlekInternRuntimeEmail(orlek::Config& config, Scheduler& scheduler,
                                                 std::function<void()> changed)
    : config_(config), scheduler_(scheduler), changed_(std::move(changed)) {}

OrlekInternRuntimeEmail::~OrlekInternRuntimeEmail() { alive_.reset(); }

bool OrlekInternRuntimeEmail::isConnectingEmail() const { return authorization_ && authorization_->isRunning(); }

void OrlekInternRuntimeEmail::endSignIn() {
    signInLimit_.cancel();
    if (!authorization_) return;
    // Moved on before the tool is told to stop, so that its end report no longer matches: a run
    // started as 1 finds 2 here and returns without touching the message.
    ++authorizationSerial_;
    authorization_->terminate();
    authorization_.reset();
}

void OrlekInternRuntimeEmail::connectEmail() {
    if (isConnectingEmail()) return;
    const std::string name = config_.account();
    const auto home = config_.home();
    orlek::ChildLaunch launch{config_.node(), orlek::signInArguments(home, name, orlek::tokenScopes(home, name)), home,
                              orlek::scriptEnvironment(orlek::currentEnvironment(), name), "/dev/null"};
    const std::uint64_t serial = ++authorizationSerial_;
    const auto poster = MainThread::poster();
    std::weak_ptr<bool> alive = alive_;
    orlek::ChildProcess::Handlers handlers;
    handlers.output = [](std::string) {};
    handlers.ended = [this, alive, serial, poster] {
        // Posted rather than done in place, because the work below destroys the ChildProcess whose
        // handler this is.
        poster([this, alive, serial] {
            if (!alive.lock() || serial != authorizationSerial_ || !authorization_) return;
            const int status = authorization_->exitStatus();
            signInLimit_.cancel();
            authorization_.reset();
            connectionMessage_ = status == 0 ? "" : "Connection wasn't completed. Try again.";
            changed_();
        });
    };
    std::string error;
    // Node.js would start and fail at once without the tool; that is a tool that cannot open.
    if (std::filesystem::exists(orlek::signInTool(home)))
        authorization_ = orlek::ChildProcess::launch(launch, std::move(handlers), error);
    if (!authorization_) {
        connectionMessage_ = "Google connection couldn't open.";
        changed_();
        return;
    }
    connectionMessage_ = "Continue in your browser";
    changed_();
    // A consent left unfinished in the browser ends after five minutes.
    signInLimit_ = scheduler_.after(300, [this, alive, serial] {
        // Only terminates: the end report then clears the process and sets the message, as for a
        // tool that quit by itself.
        if (alive.lock() && serial == authorizationSerial_ && isConnectingEmail()) authorization_->terminate();
    });
}

} // namespace quillabode
