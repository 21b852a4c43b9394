#pragma once

#include "Focus/FocusTimerStore.hpp"
#include "Focus/ZozedTimerPresentation.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/StoreFileHold.hpp"
#include "Foundation/Weakly.hpp"
#include "Host/OnScreenSet.hpp"
#include "Settings/TutorialTimerSession.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

struct AppEnvironment;
class CharacterHost;
class ControlSystem;
enum class InterfaceSoundCue;
class OnboardingController;
class PanelWindow;
class PixelSpriteView;
class QuickActions;
struct TimerSettings;
class ZozedFocusMode;

/// The focus light: its timer and the file that keeps it, the one-second tick, its panel's size and place,
/// its own preferences (sounds, reduced motion, mirror), the Focus link and its commands.
class FocusLight {
public:
    /// What the light reads and asks of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        PanelWindow& panel;
        PixelSpriteView& view;
        OnboardingController& onboarding;
        ControlSystem& control;

        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        std::function<std::string()> active;
        /// Made after the light.
        std::function<QuickActions*()> quickActions;
        std::function<void(const std::string&)> focus;
        /// Runs the body with the character as the active one.
        std::function<void(const std::string&, const std::function<void()>&)> as;
        /// The light's context menu at a point in global coordinates.
        std::function<void(Point)> popUpMenu;
        /// The active character's desktop height, as the size menu sets it.
        std::function<void(double)> setDesktopHeight;
        std::function<bool()> settingsVisible;
        std::function<void()> refreshMenu;
        std::function<void()> refreshLibrary;
        std::function<void()> refreshSoundSettings;
        /// The active character's notice, for a command the configuration switched off.
        std::function<void()> presentNotice;
        /// Plays a cue on behalf of the active character.
        std::function<void(InterfaceSoundCue)> playSound;
        /// The light's panel moved: its anchor is recorded and a drag makes it the active character.
        std::function<void()> moved;
        /// The settings window, when made, shows the timer and why its file cannot be read or saved.
        std::function<void()> showTimerInSettings;
    };

    explicit FocusLight(Context context);
    ~FocusLight();
    FocusLight(const FocusLight&) = delete;
    FocusLight& operator=(const FocusLight&) = delete;

    /// The badge for the seconds left: whole minutes and seconds, rounded up, never negative
    /// (59.2 → "01:00", 7200 → "120:00").
    static std::string badgeText(double seconds);

    const TutorialTimerSession& timerSession() const { return timerSession_; }
    const std::optional<FocusTimerStore>& store() const { return store_; }
    const std::optional<ZozedPauseReason>& pauseReason() const { return zozedPauseReason_; }
    /// Why the timer's file cannot be read, while that lasts: the timer takes no command until it reads.
    const std::optional<std::string>& timerProblem() const { return timerFile_.problem(); }
    /// The timer's file is there but has not been read yet: the timer in memory is not the user's.
    bool timerUnread() const { return store_ && timerFile_.unread(); }
    double spriteHeight() const { return spriteHeight_; }
    bool mirrored() const { return mirrored_; }
    bool sounds() const { return sounds_; }
    const bool& reducedMotion() const { return reducedMotion_; }
    /// The light stands on the desktop.
    bool shown() const { return shown_; }
    /// The one-second tick is scheduled.
    bool sessionTimerActive() const { return sessionTimer_.isActive(); }

    // Launch.
    /// The timer from its file, paused when it ran at quit.
    void loadTimer();
    void loadPreferences();
    void configureView();
    /// The stored place at the stored height, or the default corner of the main screen.
    void restoreFrame();

    // Commands.
    /// Starts, pauses or resumes the timer, or starts its next phase.
    void primaryAction();
    /// Back to a fresh focus phase, keeping the settings and the count of completed sessions.
    void resetSession();
    /// The settings form: timer settings, the completion sound and the light's own reduced motion.
    void applySettings(const TimerSettings& settings, bool sound, bool motion);
    void setMirror(bool mirrored);

    /// Reads the timer's file again while it could not be read; true once the timer is the file's.
    bool timerRead();
    /// Says why a command was not taken while the timer's file cannot be read.
    void refuseUnread();
    /// Reads the timer's file again while it could not be read, and shows the user's timer once it reads.
    void readTimerAgain();

    // Display, file and tick.
    void updateDisplay();
    /// Saves the user's own timer, never the tutorial's demonstration timer.
    void persist();
    /// Saves after a command or tick changed the timer the light shows: nothing while that is the demonstration's.
    void persistChange();
    void updateSessionTimer();
    void tick();
    void syncFocusMode(bool force);

    // Coming and going.
    void setShown(bool onScreen);
    /// The host paused the light: the timer stops and is saved.
    void pause();
    /// Sleep pauses a running timer with its reason.
    void pauseForSleep();
    /// The tick ends with the application.
    void stopTicking() { sessionTimer_.cancel(); }
    /// Do Not Disturb that the light turned on goes off; may wait for the link's command.
    void releaseFocusModeForQuit();

    // The tutorial's demonstration: the light alone on the desktop with a timer of its own, while the user's
    // timer, active character and collection wait to come back.
    void beginDemo(const OnScreenSet& collection, const std::string& characterID, bool wasVisible);
    std::optional<TutorialReturnState> demoReturn() const { return timerSession_.returnState(); }
    /// The collection the demonstration set aside.
    const std::optional<OnScreenSet>& demoCollection() const { return demoCollection_; }
    void finishDemo();
    /// The arrival's frame 0–2 lifts the panel and colours the lens; none puts it back.
    void showArrivalFrame(std::optional<int> frame);

    // Size and place.
    /// Resizes the panel to a sprite height (whole canvas, points) around its desktop anchor.
    void resize(double spriteHeight, bool save, bool continuous);
    /// A scroll or pinch on the light asked for this many points more.
    void resizeBy(double change);
    /// Stands the panel at a frame and stores it.
    void place(const Rect& frame);
    void clampFrame();
    /// Stores the panel's frame; without force at most once a second.
    void saveFrame(bool force);
    /// Where the light's whole canvas, and its opaque art, stand in its panel.
    Rect gridRect() const;
    Rect artwork() const;
    /// The height of the light's face line above its panel's bottom edge.
    double faceY() const;
    /// The light is being dragged.
    bool dragging() const;

private:
    /// The light's panel frame on a first launch, at its present size.
    std::optional<Rect> firstLaunchFrame() const;
    /// A callback that does nothing once this object is gone (returning a default value).

    Context ctx_;
    const std::string prefix_ = "dedazud.zozed.";
    TutorialTimerSession timerSession_;
    std::optional<FocusTimerStore> store_;
    std::unique_ptr<ZozedFocusMode> focusMode_;
    std::optional<Point> arrivalOrigin_;
    std::optional<OnScreenSet> demoCollection_;
    Scheduled sessionTimer_;
    bool shown_ = false;
    double spriteHeight_ = 320;
    bool mirrored_ = false;
    bool sounds_ = true;
    std::optional<ZozedPauseReason> zozedPauseReason_;
    StoreFileHold timerFile_{"Zozed", "timer"};
    bool reducedMotion_ = false;
    Date lastFrameSave_{-1e300};
    Lifetime<FocusLight> lifetime_;
};

} // namespace quillabode
