#pragma once

#include "App/AppEnvironment.hpp"
#include "App/CharacterGeometry.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "Host/CharacterHost.hpp"
#include "Host/OnScreenSet.hpp"
#include "Host/QuickActionRoute.hpp"
#include "Menus/CharacterMenu.hpp"
#include "Menus/MenuModel.hpp"
#include "Platform/HotKeys.hpp"
#include "Platform/Pointer.hpp"
#include "Remote/ControlledRuntime.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QString;

namespace quillabode {

class AppUpdater;
enum class InterfaceSoundCue;
class ControlBubble;
class ControlSystem;
class ControlNotices;
class DesktopSizes;
class FocusLight;
class InstallMover;
class InterfaceAudio;
class InternRuntime;
class LaunchMoment;
class LibraryWindowController;
class ManifestCharacterController;
class OnboardingController;
class PixelSpriteView;
class PanelWindow;
class QuickActions;
class SettingsModel;
class PointerPass;
class ShortcutKeys;
class TrayMenus;
struct TutorialAttachment;
class VidaController;

/// The application shell: it owns every subsystem's top-level object for the life of the process,
/// and every menu, hot key, system event and character callback reaches it. It is created once,
/// before the event loop, and talks to the platform only through its environment.
///
/// Its operations live in one file per concern: construction, the launch sequence, the runtimes
/// and their wiring, termination, menus, selection, settings access, desktop frames,
/// click-through, quick actions, the configuration's switches, the focus light, the hot key and
/// system events.
class AppController {
public:
    /// Creates the long-lived objects in a fixed order; shows nothing and starts nothing.
    explicit AppController(AppEnvironment environment);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Application delegate.
    /// The launch sequence, run once on the first turn of the event loop.
    void applicationDidFinishLaunching();
    /// The quit steps, run once on the way out (menu, SIGTERM, SIGINT or SIGHUP).
    void applicationWillTerminate();
    /// A second launch or a click on the tray icon: opens the settings window once launched.
    /// Always false: the platform has nothing more to do.
    bool applicationShouldHandleReopen();
    /// Closing the last window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    /// The bundle's short version, "0.4.0" when it has none.
    std::string appVersion() const;
    /// The visible frame of the screen the panel frame is on.
    Rect visibleFrame(const Rect& frame) const;
    /// The character that the active character last replaced; none when not stored or unknown.
    std::optional<std::string> previousCharacter() const;
    void setPreviousCharacter(const std::optional<std::string>& characterID);
    /// The character per-character commands act on: actionCharacter, else the focused one, else
    /// the focus light.
    std::string active() const;

    // Menus.
    /// The character menu as the current state makes it; a contextual one acts on the active character.
    MenuModel makeMenu(bool includeQuit, bool includeSettings, bool contextual) const;
    /// A character's context menu: focuses the character, then builds the menu bound to it.
    MenuModel menu(const std::string& characterID);
    /// A right click on a character: its context menu at a point in global coordinates.
    void popUpMenu(const std::string& characterID, Point location);
    /// Every menu choice arrives here. A context menu's item whose character has left does nothing.
    void perform(const MenuItem& item);

    // State, read by tests and diagnostics.
    const CharacterHost* host() const { return host_.get(); }
    const std::map<std::string, std::shared_ptr<ControlledRuntime>>& controlledRuntimes() const {
        return controlledRuntimes_;
    }
    /// The pack characters' runtimes made so far: a pack character's is made when it first comes on the desktop.
    const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& manifestRuntimes() const {
        return manifestRuntimes_;
    }
    /// The character's pack runtime, made now when it was not yet; none for a character without a pack.
    std::shared_ptr<ManifestCharacterController> packRuntime(const std::string& characterID);
    VidaController& vida() const { return *vida_; }
    /// The configuration service and the notice bubble.
    ControlSystem& control() const { return *control_; }
    ControlBubble& controlBubble() const { return *controlBubble_; }
    LaunchMoment& launchMoment() const { return *launchMoment_; }
    /// The character's art in global coordinates.
    Rect artworkOnScreen(const std::string& characterID) const;
    const OnboardingController& onboarding() const { return *onboarding_; }
    /// The settings window's model, through which the settings panes reach the controller.
    SettingsModel& settingsModel();
    PanelWindow& spritePanel() const { return *spritePanel_; }
    PixelSpriteView& spriteView() const { return *spriteView_; }
    /// The characters' quick-actions bubbles.
    QuickActions& quickActions() const { return *quickActions_; }
    /// Click-through: the pass that lets the desktop take clicks beside the characters' art.
    PointerPass& pointerPass() const { return *pointerPass_; }
    /// The characters' desktop heights, the size slider's preview and the arrangements.
    DesktopSizes& desktopSizes() const { return *desktopSizes_; }
    /// The configuration's notices, news and launch announcements.
    ControlNotices& notices() const { return *notices_; }
    /// The focus light: its timer, preferences, size and place, and its commands.
    FocusLight& focusLight() const { return *focusLight_; }
    /// The tray icon and the menus.
    TrayMenus& trayMenus() const { return *trayMenus_; }

    // Menu commands.
    /// Switches the interface sounds on or off, and says so with a sound when they come on.
    void toggleInterfaceSounds();

private:
    using Runtimes = CharacterHost::Runtimes;

    // Launch sequence.
    void restoreCollection();
    /// Sizes a restored character and stands it on its saved anchor, when it has one.
    void standAt(const std::string& characterID, const std::optional<Point>& anchor);
    void handleLaunchArguments();
    void registerObservers();
    void finishLaunchingServices();
    bool hasArgument(const std::string& argument) const;

    // Runtimes and their wiring.
    void wireCompanions();
    Runtimes makeLifecycleRuntimes();
    void makePackRuntimes(Runtimes& runtimes);
    void makeAbility(const std::shared_ptr<ManifestCharacterController>& controller);
    void wrapRuntimes(const Runtimes& runtimes);
    void wireServices();
    void wireInstallPrompt();

    // Menus.
    /// Brings the tray's menu and the show/hide capture key up to date, for no character in particular.
    void refreshMenu();
    CharacterMenuState menuState() const;
    /// The show/hide shortcut's label while its hot key is registered.
    std::optional<std::string> registeredShortcutLabel() const;
    /// A character's context menu as a menu it shows itself.
    std::unique_ptr<QMenu> contextMenu(const std::string& characterID);

    // Collection commands.
    bool bringOut(const std::string& characterID);
    void bringCharacter(const std::optional<std::string>& characterID);
    void hideCharacter();
    void hideAll();
    void swapCharacter(const std::optional<std::string>& characterID);
    void swapBack();
    /// Runs the body once per on-screen character, with that character as the action character.
    void forEachOnScreen(const std::function<void()>& body);

    // Selecting and focusing characters.
    void focus(const std::string& characterID);
    void select(const std::string& characterID);
    void persistCollection();
    void refreshCollection();
    void migratePreviousCharacter();
    /// Stores whom the character replaced when it came on screen.
    void recordPreviousCharacter(const std::string& characterID, const std::string& previousID);
    /// Runs the body with actionCharacter set to the character, putting the previous value back.
    void as(const std::string& characterID, const std::function<void()>& body);

    // Settings window access.
    LibraryWindowController& library();
    void openLibrary();
    void prepareForSettings();
    void refreshLibrary();
    /// The focus light's timer settings, phase and status, and why its file cannot be read or saved, to the
    /// settings window once it is made.
    void showTimerInSettings();
    void showVidaSettings();
    /// Clears the settings window and what would cover a character's own controls away.
    void prepareForControls();
    void wireLibrary();
    void playSettingsCue(InterfaceSoundCue cue);
    /// The height the size slider shows for the active character.
    double libraryHeight() const;

public:
    CharacterGeometry geometry(const std::string& characterID) const;

private:
    // Where each character stands.
    PanelWindow* desktopPanel(const std::string& characterID) const;
    void moved(const std::string& characterID);
    void place(const std::string& characterID, Point anchor);

public:
    /// Whether the character that quick actions concern is being dragged.
    bool isDragging() const;

private:
    // Desktop attachments.
    /// Re-anchors every panel attached to the active character, after it moved or changed size.
    void anchorDesktopAttachments();
    /// The character's attached windows that are on screen now.
    std::vector<PanelWindow*> attachmentWindows(const std::string& characterID) const;

    // The configuration's switches and notices.
    void applyControlState();
    /// The resting placeholder's right click, drag and resize.
    void wireRestingPlaceholder(const std::string& characterID, ControlledRuntime& wrapper);
    /// "Check for updates…" from a menu or the notice bubble: a check that opened nothing says so in the bubble.
    void checkForUpdatesFromMenu();

    /// The settings window's interface-sound controls, and whether a preview may play.
    void refreshSoundSettings();

    // The tutorial's hooks.
    void configureTutorial();
    void wireTutorial();
    void beginTutorialDemo();
    void endTutorialDemo();
    TutorialAttachment tutorialAttachment() const;

    // Interface sounds.
    /// Plays a cue on behalf of the acting character; `preview` only for the settings window's sample.
    void playInterfaceSound(InterfaceSoundCue cue, bool preview);

    // Showing and hiding the whole collection.
    void toggleVisible();

    // Sleep, wake and screens.
    void didWake();
    void willSleep();
    void pauseVidaForLock();
    void screenChanged();

    /// A callback that does nothing once the controller is gone (returning a default value).

    AppEnvironment env_;

    // Fields in declaration order. Those of concerns that later parts of the program add (quick-actions
    // panels, size previews, the application menu's character item, pointer monitors, hot keys,
    // menu artwork) join them when those parts do.
    /// Made before any callback that checks it.
    Lifetime<AppController> lifetime_;
    std::unique_ptr<InterfaceAudio> interfaceAudio_;
    std::unique_ptr<PanelWindow> spritePanel_;
    std::unique_ptr<PixelSpriteView> spriteView_;
    std::unique_ptr<LibraryWindowController> library_;
    std::unique_ptr<ControlSystem> control_;
    std::unique_ptr<ControlBubble> controlBubble_;
    std::unique_ptr<LaunchMoment> launchMoment_;
    std::map<std::string, std::shared_ptr<ControlledRuntime>> controlledRuntimes_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<OnboardingController> onboarding_;
    std::unique_ptr<InstallMover> installMover_;
    std::unique_ptr<FocusLight> focusLight_;
    std::unique_ptr<VidaController> vida_;
    std::unique_ptr<InternRuntime> intern_;
    std::map<std::string, std::shared_ptr<ManifestCharacterController>> manifestRuntimes_;
    /// Pack characters whose runtimes are not made yet.
    std::set<std::string> unmadePacks_;
    /// Restored pack characters still to be made as the host brings them out, with their saved anchors.
    std::map<std::string, std::optional<Point>> arrivals_;
    std::optional<std::string> actionCharacter_;
    std::unique_ptr<QuickActions> quickActions_;
    std::unique_ptr<PointerPass> pointerPass_;
    std::unique_ptr<DesktopSizes> desktopSizes_;
    std::unique_ptr<ControlNotices> notices_;
    std::unique_ptr<CharacterHost> host_;
    /// Outlives the menus it shows.
    std::unique_ptr<TrayMenus> trayMenus_;
    std::optional<std::size_t> motionObserver_;
    std::unique_ptr<ShortcutKeys> shortcutKeys_;

    bool launched_ = false;
    bool terminated_ = false;
};

} // namespace quillabode
