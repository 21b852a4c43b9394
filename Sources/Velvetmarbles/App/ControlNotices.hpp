#pragma once

#include "App/CharacterGeometry.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "Remote/LaunchHistory.hpp"
#include "Remote/NewsHistory.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quillabode {

struct AppEnvironment;
class CharacterHost;
class ControlBubble;
class ControlSystem;
class ControlledRuntime;
class InternRuntime;
class LaunchMoment;
class ManifestCharacterController;
class OnboardingController;
class QuickActions;
class VidaController;

/// What the configuration has to tell the user: the notice of a switched-off character or of a version too
/// old, one news item a run, and the launch announcement of a new character. Each waits until nothing else
/// has the user's attention, and shows beside the active character.
class ControlNotices {
public:
    /// What the notices read and ask of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        ControlSystem& control;
        ControlBubble& bubble;
        LaunchMoment& launchMoment;
        OnboardingController& onboarding;
        VidaController& vida;
        /// None when the catalog has no intern.
        InternRuntime* intern;
        const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& manifestRuntimes;
        const std::map<std::string, std::shared_ptr<ControlledRuntime>>& controlledRuntimes;
        QuickActions& quickActions;
        /// The focus light's own reduced-motion setting.
        const bool& focusLightReducesMotion;

        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        std::function<std::string()> active;
        std::function<std::string()> appVersion;
        std::function<CharacterGeometry(const std::string&)> geometry;
        std::function<Rect(const Rect&)> visibleFrame;
        std::function<bool()> settingsVisible;
        /// A menu is open under the user's pointer.
        std::function<bool()> menuOpen;
        std::function<void(const std::string&)> select;
        /// Brings the character onto the desktop; false when it could not come.
        std::function<bool(const std::string&)> bringOut;
    };

    explicit ControlNotices(Context context);
    ~ControlNotices();
    ControlNotices(const ControlNotices&) = delete;
    ControlNotices& operator=(const ControlNotices&) = delete;

    /// The configuration service has started: notices, news and announcements may show from now on.
    void markReady() { ready_ = true; }
    bool ready() const { return ready_; }
    /// The uptime at which the application launched.
    double launchedAt() const { return launchedAt_; }

    /// The active character's notice: its pause message, else the request to update; none otherwise.
    std::optional<std::string> notice() const;
    /// A notice is due that the user has not closed.
    bool waiting() const;
    /// Shows what is due when nothing else has the user's attention: an announcement, the notice or news.
    void schedule();
    /// Shows the active character's notice now, closing its quick actions.
    void present();
    /// Keeps the bubble beside the active character, or takes it away when it may not stay.
    void anchorBubble();
    /// Says why a check for updates opened nothing, in the bubble beside the character.
    void showUpdateFailure(const std::optional<std::string>& failure);
    /// The active character changed or the configuration did: its notice counts as new.
    void forget();
    /// The user closed the bubble: its notice stays closed until it changes.
    void dismiss();
    /// Brings the open launch announcement's buttons up to date with the collection.
    void refreshLaunchActions();
    /// Stops waiting for an announcement's moment, as the application quits.
    void stop();

private:
    /// Shows the text in the bubble in the active character's colours, beside it.
    void show(const std::string& text, bool requiresUpdate, bool transient);
    /// Puts a launch announcement up when one is due, checking again every second while one waits.
    void scheduleLaunchMoment();
    /// The configuration holds a launch that would be announced once its moment comes.
    bool hasPendingLaunchMoment() const;
    /// The user is busy with a character's panel.
    bool sessionPanelOpen() const;
    std::set<std::string> installedCharacters() const;
    /// Whether the character could come on the desktop (or is there already).
    bool canBringOut(const std::string& characterID) const;
    CharacterHost* host() const { return ctx_.host(); }

    /// A callback that does nothing once this object is gone (returning a default value).

    Context ctx_;
    NewsHistory newsHistory_;
    LaunchHistory launchHistory_;
    double launchedAt_ = 0;
    Scheduled launchMomentTimer_;
    std::optional<std::string> launchMomentCharacter_;
    bool ready_ = false;
    std::optional<std::string> lastNotice_;
    std::optional<std::string> dismissedNotice_;
    bool hasShownLaunchNews_ = false;
    bool presenting_ = false;
    Lifetime<ControlNotices> lifetime_;
};

} // namespace quillabode
