#pragma once

#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillabode {

namespace orlek {
class ChildProcess;
class Config;
} // namespace orlek

/// The intern's e-mail connection: the user's own sign-in tool, run for the selected account and asked to keep
/// every permission the account has and add mail, its outcome left as one line for the settings page. One tool
/// at a time; one left waiting in the browser ends after five minutes. Main thread only.
class OrlekInternRuntimeEmail {
public:
    /// `changed` is called after every change of the connection.
    OrlekInternRuntimeEmail(orlek::Config& config, Scheduler& scheduler, std::function<void()> changed);
    ~OrlekInternRuntimeEmail();
    OrlekInternRuntimeEmail(const OrlekInternRuntimeEmail&) = delete;
    OrlekInternRuntimeEmail& operator=(const OrlekInternRuntimeEmail&) = delete;

    void connectEmail();
    bool isConnectingEmail() const;
    const std::string& connectionMessage() const { return connectionMessage_; }
    /// Ends the sign-in under way, if any; its later report changes nothing and the message stays.
    void endSignIn();

private:
    orlek::Config& config_;
    Scheduler& scheduler_;
    std::function<void()> changed_;
    std::unique_ptr<orlek::ChildProcess> authorization_;
    std::uint64_t authorizationSerial_ = 0;
    std::string connectionMessage_;
    Scheduled signInLimit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
