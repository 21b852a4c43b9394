#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "NowPlaying/NowPlayingService.hpp"
#include "NowPlaying/NowPlayingState.hpp"
#include "NowPlaying/ZeredoPlayerControls.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class Clock;
class ManifestCharacterController;
class Screens;
class WindowActivation;
class ZeredoPanel;
class ZeredoTrackCue;

/// The music dancer: it follows what plays through the now-playing helper, dances while music plays, sways
/// while it is quiet and dozes after five quiet minutes, announces a new track in a cue beside the character,
/// opens its now-playing panel on a click, passes media commands and brings the player forward.
class ZeredoAbility final : public ManifestCharacterAbility, public ZeredoPlayerControls {
public:
    using Command = NowPlayingService::Command;

    struct Environment {
        const Clock& clock;
        Scheduler& scheduler;
        const Screens& screens;
        std::function<bool()> reduceMotion;
        /// Makes the now-playing service (the helper's runner).
        std::function<std::unique_ptr<NowPlayingService>()> makeService;
        /// Window activation and application names; none: reveal only through the player itself.
        WindowActivation* windows = nullptr;
        /// What this system lacks for any player to be seen (the title's line, then what to do over the two
        /// lines under it), asked while the helper does not report; none when nothing is known to be missing.
        std::function<std::optional<std::string>()> missing = {};
    };
    /// Without a session bus the helper can reach no player.
    static constexpr const char* noSessionBusText =
        "No session bus, so no player can reach me.\nStart me from your\ndesktop session.";

    static constexpr double tickInterval = 0.5;
    static constexpr Size panelSize{322, 238};
    static constexpr double panelPointerOffset = 116;
    static constexpr double cuePointerOffset = 36;
    static constexpr double reserveWidth = 322;
    static constexpr double gap = 8;

    ZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime, Environment environment);
    ~ZeredoAbility() override;
    ZeredoAbility(const ZeredoAbility&) = delete;
    ZeredoAbility& operator=(const ZeredoAbility&) = delete;

    // The ability.
    std::vector<PanelWindow*> attachmentWindows() const override;
    std::string accessibilityValue() const override;
    std::optional<std::string> artworkPose() const override;
    std::optional<std::string> statusOverride() const override;
    void activate() override;
    void deactivate() override;
    void pause() override { deactivate(); }
    void motionChanged() override { advance(); }

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::dancer; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onClose = hooks.closeFromUser;
        onDismiss = hooks.dismiss;
    }
    bool panelOpen() const override;
    /// The open sound plays only when the panel came up.
    bool present() override {
        presentPanel();
        return panelOpen();
    }
    void anchorPanel() override { updateAttachment(); }
    void dismissPanel() override { closePanel(); }
    void followCharacter() override { updateAttachment(); }
    void performQuickPrimary() override { send(Command::toggle); }

    // The player controls.
    void nextTrack() override { send(Command::next); }
    DancerControls dancerControls() const override;

    /// Active, with a reporting helper and a known track.
    bool canControl() const;
    /// Passes the command to the player when it can be controlled.
    void send(Command command);
    /// Opens the now-playing panel beside the character.
    void presentPanel();
    /// Orders the panel and the cue out.
    void closePanel();
    /// Shows, moves or hides the panel and the cue for where the character is now.
    void updateAttachment();
    /// A delivery from the service (main thread).
    void handleUpdate(const std::optional<NowPlayingTrack>& track, bool available);
    /// Brings the player of the current track forward.
    void revealSource();

    bool active() const { return active_; }
    bool monitoring() const { return tick_.isActive(); }
    const NowPlayingState& state() const { return state_; }
    ZeredoPanel& panel() { return *panel_; }
    ZeredoTrackCue& cue() { return *cue_; }
    NowPlayingService& service() { return *service_; }
    std::string sourceName() const;
    /// What keeps every player out of reach now, while the helper does not report.
    std::optional<std::string> missing() const;

    std::function<void()> onSettings;
    std::function<void()> onClose;
    std::function<void()> onDismiss;

private:
    void startMonitoring();
    void stopMonitoring();
    void advance();
    bool place(PanelWindow& window, Size size, double pointerOffset);

    std::weak_ptr<ManifestCharacterController> runtime_;
    Environment env_;
    std::unique_ptr<NowPlayingService> service_;
    std::unique_ptr<ZeredoPanel> panel_;
    std::unique_ptr<ZeredoTrackCue> cue_;
    NowPlayingState state_;
    Scheduled tick_;
    Scheduled cueFollowUp_;
    bool active_ = false;
    std::string lastPose_;
    Lifetime<ZeredoAbility> lifetime_;
};

} // namespace quillabode
