#pragma once

#include "Foundation/Json.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

/// The operations the wrapper needs of an application-update framework.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    /// Begins the framework's scheduled work according to its settings.
    virtual void startUpdater() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    /// Checks now and shows the result to the user.
    virtual void checkForUpdates() = 0;
};

/// The only place that touches an update framework. This platform has none, so the factory is empty and
/// the wrapper stays "not started": "check now" opens the product's web page, and the automatic-checks
/// preference is kept for a framework that may come.
class AppUpdater {
public:
    /// Makes the framework's controller, not yet started; empty where no framework exists.
    using FrameworkFactory = std::function<std::unique_ptr<UpdateFramework>()>;

    /// The build-information entry with the framework's public signing key, Base64 of 32 bytes.
    static constexpr const char* publicKeyEntry = "QBUpdatePublicKey";
    /// The user default with the automatic-checks setting; absent means on.
    static constexpr const char* automaticChecksKey = "collection.automaticUpdateChecks";

    /// `info` is the build-information dictionary (nullopt when it could not be read); `origin` is the product
    /// web service's origin, the build's own when none is given.
    AppUpdater(std::optional<Json> info, SettingsStore& defaults, Workspace& workspace, FrameworkFactory factory = {},
               std::optional<std::string> origin = std::nullopt);

    /// Called after every write of automaticChecks, also when the value did not change.
    std::function<void()> onChange;

    /// Starts the framework when the public key is valid and a framework exists; otherwise nothing.
    void start();
    bool isStarted() const { return controller_ != nullptr; }
    /// Whether start() can run a framework: one exists and the key is valid. Without it nothing ever checks
    /// on its own.
    bool canCheckAutomatically() const;

    bool automaticChecks() const;
    void setAutomaticChecks(bool value);

    /// A check the user asked for, or the product's web page when no framework runs.
    /// What a check the user asked for reached.
    enum class CheckResult { checking, pageOpened, noPage, noBrowser };
    /// A check the user asked for, or the product's web page when no framework runs. A build that names no
    /// real service has no page to open. `done` hears what it reached, at once or when the page's opener
    /// has answered.
    void checkForUpdates(std::function<void(CheckResult)> done);
    /// The sentence that tells the user why nothing opened; none when something did.
    static std::optional<std::string> failureText(CheckResult result);
    /// Whether an address names a real service: not one under the reserved ".invalid" name a build uses
    /// until it is told the product's own.
    static bool namesRealService(const std::string& address);

    /// Text that decodes from standard Base64 to exactly 32 bytes; a line break anywhere fails.
    static bool isValidPublicKey(const Json* entry);

private:
    std::optional<Json> info_;
    SettingsStore& defaults_;
    Workspace& workspace_;
    FrameworkFactory factory_;
    std::string origin_;
    std::unique_ptr<UpdateFramework> controller_;
};

} // namespace quillabode
