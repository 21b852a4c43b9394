#include "Intern/OrlekInternRuntime.hpp"

#include "Foundation/MainThread.hpp"
#include "Orlek/ChildProcess.hpp"
#include "Orlek/EmailConnection.hpp"

#include <filesystem>

namespace quillabode {

bool OrlekInternRuntime::isConnectingEmail() const { return authorization_ && authorization_->isRunning(); }

void OrlekInternRuntime::endSignIn() {
    signInLimit_.cancel();
    if (!authorization_) return;
    ++authorizationSerial_;
    authorization_->terminate();
    authorization_.reset();
}

void OrlekInternRuntime::connectEmail() {
    if (isConnectingEmail()) return;
    const std::string name = account();
    const auto home = env_.config.home();
    orlek::ChildLaunch launch{env_.config.node(), orlek::signInArguments(home, name, orlek::tokenScopes(home, name)),
                              home, orlek::scriptEnvironment(orlek::currentEnvironment(), name), "/dev/null"};
    const std::uint64_t serial = ++authorizationSerial_;
    const auto poster = MainThread::poster();
    std::weak_ptr<bool> alive = alive_;
    orlek::ChildProcess::Handlers handlers;
    handlers.output = [](std::string) {};
    handlers.ended = [this, alive, serial, poster] {
        poster([this, alive, serial] {
            if (!alive.lock() || serial != authorizationSerial_ || !authorization_) return;
            const int status = authorization_->exitStatus();
            signInLimit_.cancel();
            authorization_.reset();
            connectionMessage_ = status == 0 ? "" : "Connection wasn't completed. Try again.";
            changed();
        });
    };
    std::string error;
    // Node.js would start and fail at once without the tool; that is a tool that cannot open.
    if (std::filesystem::exists(orlek::signInTool(home)))
        authorization_ = orlek::ChildProcess::launch(launch, std::move(handlers), error);
    if (!authorization_) {
        connectionMessage_ = "Google connection couldn't open.";
        changed();
        return;
    }
    connectionMessage_ = "Continue in your browser";
    changed();
    // A consent left unfinished in the browser ends after five minutes.
    signInLimit_ = env_.scheduler.after(300, [this, alive, serial] {
        if (alive.lock() && serial == authorizationSerial_ && isConnectingEmail()) authorization_->terminate();
    });
}

} // namespace quillabode
