#pragma once

#include "BufferAudioOutput.hpp"
#include "CallLog.hpp"
#include "FakeReduceMotion.hpp"
#include "PostedActions.hpp"

#include "App/AppNeighbours.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "DevWatch/DevWatchController.hpp"
#include "Dodi/DodiAbility.hpp"
#include "FakeActiveWindows.hpp"
#include "Focus/FocusModeCommands.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "Intern/InternRuntime.hpp"
#include "Ledger/VerivuController.hpp"
#include "NowPlaying/ZeredoAbility.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/ControlledRuntime.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/InstallMover.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"
#include "Snake/SnakeAbility.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace quillabode {
class CharacterCatalog;
class Clock;
class Pointer;
class QtLibraryWindowController;
class Scheduler;
class Screens;
class Workspace;
} // namespace quillabode

namespace quillabode::testing {

class FakeCustomerInternModel;

/// A panel that records what it is asked, as "panel:<owner>.<call>".
class LoggingPanelWindow final : public PanelWindow {
public:
    LoggingPanelWindow(CallLog& log, std::string owner) : log_(log), owner_(std::move(owner)) {}
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isVisible() const override { return visible_; }
    bool ignoresMouseEvents() const override { return ignores_; }
    void setIgnoresMouseEvents(bool ignores) override {
        ignores_ = ignores;
        ++ignoreWrites;
    }
    void setInputRegion(std::shared_ptr<const AlphaMap> map) override {
        region = std::move(map);
        ++regionWrites;
    }
    bool routesClicksByRegion() const override { return shapesInput && region != nullptr; }
    bool canBecomeKey() const override { return false; }
    double backingScaleFactor() const override { return backingScale; }

    /// Device pixels per point of the screen it is on, as the test chooses.
    double backingScale = 1;
    /// Whether the window system would route clicks by the region, as the test chooses.
    bool shapesInput = false;
    int ignoreWrites = 0;
    int regionWrites = 0;
    std::shared_ptr<const AlphaMap> region;

private:
    CallLog& log_;
    std::string owner_;
    Rect frame_{100, 100, 200, 300};
    bool visible_ = false;
    bool ignores_ = false;
};

class FakeControlSystem final : public ControlSystem {
public:
    explicit FakeControlSystem(CallLog& log) : log_(log) {}
    const RemoteConfig& config() const override { return configuration; }
    void start() override { log_.add("control.start"); }
    void stop() override { log_.add("control.stop"); }
    RemoteConfig configuration;

private:
    CallLog& log_;
};

class RecordingControlBubble final : public ControlBubble {
public:
    explicit RecordingControlBubble(CallLog& log) : log_(log), panel_(log, "bubble") {}
    void show(const std::string& text, bool requiresUpdate, bool transient) override;
    void hide() override {
        visible = false;
        panel_.orderOut();
    }
    bool isVisible() const override { return visible; }
    PanelWindow& panel() override { return panel_; }
    void setPointer(bool onLeft, double y) override {
        pointerOnLeft = onLeft;
        pointerY = y;
    }
    bool visible = false;
    bool pointerOnLeft = false;
    double pointerY = 0;

private:
    CallLog& log_;
    LoggingPanelWindow panel_;
};

/// An update framework that records being started and asked to check.
class RecordingUpdateFramework final : public UpdateFramework {
public:
    explicit RecordingUpdateFramework(CallLog& log) : log_(log) {}
    void startUpdater() override { log_.add("updater.start"); }
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool value) override { automatic_ = value; }
    void checkForUpdates() override { log_.add("updater.check"); }

private:
    CallLog& log_;
    bool automatic_ = true;
};

/// Records what the controller announces; `shows` decides whether a show succeeds (the picture loads).
class FakeLaunchMoment final : public LaunchMoment {
public:
    explicit FakeLaunchMoment(CallLog& log) : log_(log) {}
    bool show(const RemoteConfig::Launch& launch, const CharacterEntry&, bool bring,
              std::function<bool()> reduceMotion) override {
        log_.add("launch.show:" + launch.id + (bring ? ":bring" : ":full"));
        if (!shows) return false;
        shown = launch;
        canBring = bring;
        reduce = std::move(reduceMotion);
        visible = true;
        return true;
    }
    void stopConfetti() override { log_.add("launch.stopConfetti"); }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }
    void updateActions(bool bring) override {
        log_.add(std::string("launch.updateActions:") + (bring ? "bring" : "full"));
        canBring = bring;
    }
    void showNote(const std::string& text) override {
        log_.add("launch.note:" + text);
        visible = true;
    }

    bool shows = true;
    bool visible = false;
    bool canBring = false;
    std::optional<RemoteConfig::Launch> shown;
    std::function<bool()> reduce;

private:
    CallLog& log_;
};

/// A tutorial controller the test steers: its state, and when the install offer ends.
class FakeOnboarding final : public OnboardingController {
public:
    explicit FakeOnboarding(CallLog& log) : log_(log) {}
    std::optional<TutorialState> state() const override { return tutorial; }
    bool showsInstallPrompt() const override { return installPrompt; }
    void begin(bool installation) override {
        log_.add(std::string("onboarding.begin:") + (installation ? "1" : "0"));
        installPrompt = installation;
    }
    void startIfNeeded() override { log_.add("onboarding.startIfNeeded"); }
    bool send(TutorialEvent event) override;
    void anchor() override { log_.add("onboarding.anchor"); }
    void cleanup() override { log_.add("onboarding.cleanup"); }
    void setSuspended(bool suspended) override {
        log_.add(std::string("onboarding.suspended:") + (suspended ? "1" : "0"));
    }
    void pausePresentation() override { log_.add("onboarding.pausePresentation"); }
    void reduceMotionChanged(bool on) override {
        log_.add(std::string("onboarding.reduceMotionChanged:") + (on ? "1" : "0"));
    }
    void showStep() override { log_.add("onboarding.showStep"); }
    void setDelegatedMenuTracking(bool tracking) override {
        log_.add(std::string("onboarding.menuTracking:") + (tracking ? "1" : "0"));
    }
    bool hotKeyPressed(HotKeyIdentity identity) override {
        if (!(identity == escapeIdentity)) return false;
        log_.add("onboarding.hotKey");
        return true;
    }

    std::optional<TutorialState> tutorial;
    bool installPrompt = false;
    bool consumesClicks = false;

private:
    CallLog& log_;
};

class RecordingVida final : public VidaController {
public:
    explicit RecordingVida(CallLog& log) : log_(log), panel_(log, "vida") {}
    void start() override { log_.add("vida.start"); }
    void pause() override { log_.add("vida.pause"); }
    void clampFrame() override {}
    void saveFrame(bool force) override { log_.add(std::string("vida.saveFrame:") + (force ? "1" : "0")); }
    PanelWindow& panel() override { return panel_; }
    bool shown() const override { return shown_; }
    void setShown(bool shown) override { shown_ = shown; }
    void resetFeedback() override {}
    bool cueVisible() const override { return cueShown; }
    void anchorCue() override { log_.add("vida.anchorCue"); }
    BreathingGuideSoundState soundState() const override { return sound; }
    BreathingSession session() const override { return breathing; }
    std::string stateDescription() const override { return "Nicely done"; }
    std::optional<std::string> sessionProblem() const override { return problem; }
    bool sessionRead() override { return !problem; }
    void primary() override { log_.add("vida.primary"); }
    void end() override { log_.add("vida.end"); }
    bool dragging() const override { return dragged; }
    std::optional<Rect> canvasRect() const override { return canvas; }
    bool reduceMotion() const override { return ownReducedMotion; }
    void updateDisplay(Date) override {
        log_.add(std::string("vida.updateDisplay:") + (guidanceSuppressed ? "suppressed" : "guiding"));
    }

    bool cueShown = false;
    BreathingGuideSoundState sound;
    BreathingSession breathing;
    /// Why her session's file cannot be read: she then begins nothing.
    std::optional<std::string> problem;
    bool dragged = false;
    std::optional<Rect> canvas;
    /// Her own reduce-motion preference.
    bool ownReducedMotion = false;

private:
    CallLog& log_;
    LoggingPanelWindow panel_;
    bool shown_ = false;
};

class RecordingIntern final : public InternRuntime {
public:
    explicit RecordingIntern(CallLog& log) : log_(log) {}
    void activate() override { log_.add("intern.activate"); }
    void deactivate() override { log_.add("intern.deactivate"); }
    void pause() override { log_.add("intern.pause"); }
    void shutdown() override { log_.add("intern.shutdown"); }
    void setKeyboardFocus(bool focused) override {
        log_.add(std::string("intern.keyboardFocus:") + (focused ? "1" : "0"));
    }
    void refreshDesktopAttachments() override { log_.add("intern.refreshDesktopAttachments"); }
    void openControls(bool typed) override {
        log_.add(std::string("intern.openControls:") + (typed ? "typed" : "spoken"));
    }
    bool controlsAreVisible() const override { return controlsVisible; }
    bool muted() const override { return voiceMuted; }
    PanelWindow* desktopWindow() override { return window.get(); }
    std::optional<Rect> artworkFrame() const override { return standingArt; }
    std::optional<Rect> bubbleArtworkFrame() const override { return allPosesArt; }

    bool controlsVisible = false;
    bool voiceMuted = true;
    /// His sprite window with the art he stands on and the art of all his poses; none until a test gives them.
    std::unique_ptr<PanelWindow> window;
    std::optional<Rect> standingArt;
    std::optional<Rect> allPosesArt;

private:
    CallLog& log_;
};

class RecordingLibrary final : public LibraryWindowController {
public:
    RecordingLibrary(CallLog& log, SettingsStore& defaults, const CharacterCatalog& characters);
    SettingsModel& model() override { return model_; }
    void present(const std::optional<std::string>& page) override;
    void setActive(const std::string& active, const std::vector<std::string>& onScreen,
                   const std::vector<std::string>& available) override;
    void updateInspection() override { log_.add("library.updateInspection"); }
    bool isVisible() const override { return visible; }
    void orderOut() override {
        visible = false;
        log_.add("library.orderOut");
    }
    bool visible = false;
    std::vector<std::string> available;

private:
    CallLog& log_;
    SettingsModel model_;
};

/// A real pack character's controller that also records the host's and the controller's calls, as
/// "pack:<id>.<call>".
class RecordingPackController final : public ManifestCharacterController {
public:
    RecordingPackController(CallLog& log, Companion character, Environment environment,
                            std::unique_ptr<PanelWindow> panel)
        : ManifestCharacterController(std::move(character), std::move(environment), std::move(panel)), log_(log) {}
    void prepareForActivation() override {
        log_.add("pack:" + characterID() + ".prepare");
        ManifestCharacterController::prepareForActivation();
    }
    void activate() override {
        log_.add("pack:" + characterID() + ".activate");
        ManifestCharacterController::activate();
    }
    void deactivate() override {
        log_.add("pack:" + characterID() + ".deactivate");
        ManifestCharacterController::deactivate();
    }
    void pauseTimer() override {
        log_.add("pack:" + characterID() + ".pauseTimer");
        ManifestCharacterController::pauseTimer();
    }
    void clampFrame() override {
        log_.add("pack:" + characterID() + ".clampFrame");
        ManifestCharacterController::clampFrame();
    }

private:
    CallLog& log_;
};

class RecordingPlaceholder final : public RestingPlaceholder {
public:
    RecordingPlaceholder(CallLog& log, std::string id) : log_(log), id_(std::move(id)) {}
    void show(const Rect& frame, const Rect& artwork) override {
        shownAt = frame;
        shownArtwork = artwork;
        visible = true;
        log_.add("placeholder:" + id_ + ".show");
    }
    void orderOut() override { visible = false; }
    Rect shownAt;
    Rect shownArtwork;
    bool visible = false;

private:
    CallLog& log_;
    std::string id_;
};

/// Focus commands that succeed at once, recording each run as "focus.run:<name>". Runs queued by the
/// link happen on its own thread: read the log only once the link has nothing queued (quitting runs
/// its command on the main thread).
class RecordingFocusCommands final : public FocusModeCommands {
public:
    explicit RecordingFocusCommands(CallLog& log) : FocusModeCommands("unused", "unused"), log_(log) {}
    std::optional<std::string> run(std::string_view name, double, const ProcessCancellation*) const override {
        const std::lock_guard lock(mutex_);
        log_.add("focus.run:" + std::string(name));
        if (onRun) onRun(name);
        if (fails) return std::nullopt;
        return std::string();
    }
    /// Called as each command runs, before it answers.
    std::function<void(std::string_view)> onRun;
    bool fails = false;

private:
    CallLog& log_;
    mutable std::mutex mutex_;
};

/// Makes recording fakes, or the real objects over fakes, logging each as "make:<name>", and keeps
/// them for the test to inspect.
class RecordingNeighbours final : public AppNeighbours {
public:
    struct Context {
        SettingsStore& defaults;
        const CharacterCatalog& characters;
        Scheduler& scheduler;
        const Clock& clock;
        Workspace& workspace;
        /// The main thread of background work (the install mover's, the Focus link's).
        PostedActions& posted;
        /// A folder of the test's own.
        std::filesystem::path folder;
        /// The desktop's Reduce Motion.
        ReduceMotion& reduceMotion;
        const Screens& screens;
        const Pointer& pointer;
        /// Where the focus light's view loads its art; none draws nothing.
        std::optional<std::filesystem::path> resources = std::nullopt;
    };

    RecordingNeighbours(CallLog& log, Context context) : log_(log), context_(std::move(context)) {}

    std::unique_ptr<InterfaceAudio> makeInterfaceAudio(SettingsStore& defaults) override;
    std::unique_ptr<PanelWindow> makeSpritePanel() override;
    std::unique_ptr<PixelSpriteView> makeSpriteView() override;
    std::unique_ptr<ControlSystem> makeControlSystem() override;
    std::unique_ptr<ControlBubble> makeControlBubble() override;
    std::unique_ptr<LaunchMoment> makeLaunchMoment() override;
    std::unique_ptr<AppUpdater> makeUpdater() override;
    std::unique_ptr<OnboardingController> makeOnboarding() override;
    std::unique_ptr<InstallMover> makeInstallMover() override;
    std::unique_ptr<ZozedFocusMode> makeFocusMode() override;
    std::unique_ptr<VidaController> makeVida() override;
    std::unique_ptr<InternRuntime> makeIntern() override;
    std::unique_ptr<LibraryWindowController> makeLibrary(ControlSystem& control) override;
    std::shared_ptr<ManifestCharacterController> makePackController(const std::string& characterID) override;
    std::unique_ptr<RestingPlaceholder> makeRestingPlaceholder(const std::string& characterID) override;
    std::shared_ptr<CustomerInternAbility>
    makeCustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime) override;
    /// The calendar assistant's model of the last assistant made.
    std::shared_ptr<FakeCustomerInternModel> internModel;
    std::shared_ptr<ClockCharacter> makeClockCharacter(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<ZeredoAbility> makeZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<DodiAbility> makeDodiAbility(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<DevWatchController>
    makeDevWatchController(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<VerivuController> makeVerivuController(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<SnakeAbility> makeSnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) override;

    /// The pack of a character id: one the test gave, else the resources' pack of that name (loaded once).
    std::map<std::string, std::shared_ptr<const ManifestCharacter>> packSources;
    /// Applied to the configuration service as it is made.
    RemoteConfig initialConfig;
    /// The build information the update wrapper reads; by default with a valid key, so that it starts
    /// its (recording) framework.
    std::optional<Json> updaterInfo = Json{{"QBUpdatePublicKey", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}};
    /// The product origin the updater opens without a framework; the build's own when none.
    std::optional<std::string> updaterOrigin;
    /// The Focus link's commands; by default the real ones over folders of the test's own.
    std::shared_ptr<const FocusModeCommands> focusCommands;
    /// Where the interface audio finds its sound files; by default nowhere, so every cue is silent.
    std::optional<std::filesystem::path> soundResources;
    /// What the interface audio plays into.
    BufferAudioOutput& audioOutput() { return audioOutput_; }
    /// What the install mover copies, and for whom.
    InstallMover::Environment moverEnvironment;

    LoggingPanelWindow* lightPanel = nullptr;
    PixelSpriteView* spriteView = nullptr;
    FakeControlSystem* control = nullptr;
    FakeLaunchMoment* launchMoment = nullptr;
    RecordingControlBubble* bubble = nullptr;
    InterfaceAudio* audio = nullptr;
    AppUpdater* updater = nullptr;
    FakeOnboarding* onboarding = nullptr;
    ZozedFocusMode* focusMode = nullptr;
    RecordingVida* vida = nullptr;
    RecordingIntern* intern = nullptr;
    RecordingLibrary* library = nullptr;
    /// Whether the settings window made from now on is the real one (offscreen, over the rig's settings, without
    /// a login item) instead of the recording one, which then stays null.
    bool realSettingsWindow = false;
    QtLibraryWindowController* settingsWindow = nullptr;
    std::map<std::string, ManifestCharacterController*> packs;
    std::map<std::string, LoggingPanelWindow*> packPanels;
    std::map<std::string, RecordingPlaceholder*> placeholders;
    /// Whether the pack panels made from now on route clicks by their input region, as X11 input shapes do.
    bool panelsShapeInput = false;
    /// What the ledger put on its clipboard last.
    std::string copiedLedgerText;

private:
    CallLog& log_;
    Context context_;

public:
    /// The desktop and application the snake's game sees.
    FakeActiveWindows activeWindows;
    FakeApplicationActivity applicationActivity;

private:
    BufferAudioOutput audioOutput_;
};

} // namespace quillabode::testing
