#pragma once

#include "App/CharacterGeometry.hpp"
#include "Focus/ZozedTimerPresentation.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Weakly.hpp"
#include "Host/QuickActionRoute.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

struct AppEnvironment;
class CharacterHost;
class ControlBubble;
class ControlSystem;
enum class InterfaceSoundCue;
class InternRuntime;
class LaunchMoment;
class ManifestCharacterController;
class OnboardingController;
class PanelWindow;
class QuickActionsPanel;
class TutorialTimerSession;
class VidaController;

/// One quick-actions bubble per character: it owns the bubbles, decides where their buttons lead, when one
/// may stay open beside its character, and which screen areas the bubbles keep clear of. Every operation
/// concerns the application's active character.
class QuickActions {
public:
    /// What quick actions read and ask of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        OnboardingController& onboarding;
        ControlSystem& control;
        ControlBubble& controlBubble;
        LaunchMoment& launchMoment;
        VidaController& vida;
        /// None when the catalog has no intern.
        InternRuntime* intern;
        const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& manifestRuntimes;
        const TutorialTimerSession& timerSession;
        const std::optional<ZozedPauseReason>& zozedPauseReason;
        /// Why the focus light's timer file cannot be read, while that lasts.
        const std::optional<std::string>& zozedTimerProblem;

        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        std::function<std::string()> active;
        std::function<void(const std::string&)> focus;
        /// Runs the body with the character as the active one.
        std::function<void(const std::string&, const std::function<void()>&)> as;
        std::function<CharacterGeometry(const std::string&)> geometry;
        std::function<Rect(const Rect&)> visibleFrame;
        std::function<bool()> isDragging;
        /// Clears the settings window and what stood open for the character.
        std::function<void()> prepareForSettings;
        /// Orders the settings window out, as no longer looked at.
        std::function<void()> closeLibrary;
        std::function<void()> prepareForControls;
        std::function<void()> openLibrary;
        std::function<void()> startPointerTimer;
        std::function<void()> refreshMenu;
        std::function<void(InterfaceSoundCue)> playSound;
        std::function<void()> presentControlNotice;
        std::function<void()> anchorControlBubble;
        std::function<void()> scheduleControlNotice;
        /// The focus light's own start/pause and reset.
        std::function<void()> focusLightPrimary;
        std::function<void()> focusLightReset;
    };

    explicit QuickActions(Context context);
    ~QuickActions();
    QuickActions(const QuickActions&) = delete;
    QuickActions& operator=(const QuickActions&) = delete;

    /// The character's bubble; none until an operation needed it.
    QuickActionsPanel* panelIfMade(const std::string& characterID) const;
    /// The character's bubble, made and wired on first use.
    QuickActionsPanel& panel(const std::string& characterID);
    /// Whether any character's bubble is on screen.
    bool anyVisible() const;

    /// A click on the active character.
    void open();
    void present(bool feedback);
    void refresh();
    /// False when no place beside the art fits; the bubble is then ordered out.
    bool anchor();
    std::string primaryTitle() const;
    /// Keeps the active character's open panels beside it, or closes them when they may not stay.
    void update();
    void dismiss();
    /// Every character's, and the launch announcement.
    void dismissAll();
    void closeFromUser();
    void primaryAction();
    void secondaryAction();
    /// The dancer's "Next track".
    void nextTrack();
    /// Screen rectangles that the character's bubbles keep clear of.
    std::vector<Rect> attachmentObstacles(const std::string& characterID) const;

private:
    std::unique_ptr<QuickActionsPanel> makePanel(const std::string& characterID);
    /// What routing the buttons needs to know of a character.
    QuickActionRoute::Subject routeSubject(const std::string& characterID) const;
    CharacterHost* host() const { return ctx_.host(); }
    /// The tutorial stands at its try-focus step, where the settings button reads "Skip".
    bool atTryFocus() const;

    /// A callback that does nothing once this object is gone.

    Context ctx_;
    std::map<std::string, std::unique_ptr<QuickActionsPanel>> panels_;
    Lifetime<QuickActions> lifetime_;
};

} // namespace quillabode
