/*
 * Assembles the intern when he is first needed and stands between the application's shell and his
 * conversation. ready() builds services, voice, controller, conversation and microphone in that
 * order, while the plain queries answer without building him. Clicks, typed replies and choices
 * arrive through the controller's callbacks and go on to the shell, the conversation or the
 * microphone; the conversation shows its answers through this object, its view. The settings
 * setters first ask settingsTakeChanges() and end in changed(), which informs the observers.
 * Escape is held as a global hot key only while his box or conversation is open, the desktop has
 * the focus and no menu is being tracked.
 */
#include "Intern/OrlekInternRuntime.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/OrlekArt.hpp"
#include "Intern/OrlekInternRuntimeServices.hpp"
#include "Intern/OrlekMenuWatch.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/Speaker.hpp"
#include "Orlek/WordRules.hpp"
#include "Platform/ModuleAudioOutput.hpp"
#include "Platform/Pointer.hpp"

#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <array>

namespace quillabode {

namespace {

// Spoken but not shown; fillWhileThinking() picks one at random. The count must match the list, as
// a larger one would leave null pointers at its end.
constexpr std::array<const char*, 5> fillers{"Uhh, one sec.", "Lemme check.", "Hmm. Checking.", "Yeah, looking.",
                                             "Okay, one sec."};

/// No sound device: every line ends at once and the text is typed out as usual.
class SilentVoice final : public OrlekVoice {
public:
    void say(const std::string&, Started onStart, Ended onEnd) override {
        // Start comes before end, both within say(): the controller starts its typewriter on the
        // first and clears its speaking flag on the second.
        if (onStart) onStart();
        if (onEnd) onEnd(std::nullopt);
    }
    void blip(orlek::Blip) override {}
    void stop() override {}
};

// Passes calls straight on to a speaker it does not own. In ready() that speaker comes from
// ownServices_, which therefore has to outlive this adapter.
class SpeakerVoice final : public OrlekVoice {
public:
    explicit SpeakerVoice(orlek::Speaker& speaker) : speaker_(speaker) {}
    void say(const std::string& text, Started onStart, Ended onEnd) override {
        speaker_.say(text, std::move(onStart), std::move(onEnd));
    }
    void blip(orlek::Blip blip) override { speaker_.blip(blip); }
    void stop() override { speaker_.stop(); }

private:
    orlek::Speaker& speaker_;
};

} // namespace

// Builds the environment for the real application: settings store, configuration, system hot keys
// and the audio module beside the program.
std::unique_ptr<OrlekInternRuntime> OrlekInternRuntime::makeStandard(Scheduler& scheduler, const Clock& clock,
                                                                     const Screens& screens, const Pointer& pointer,
                                                                     ReduceMotion& reduceMotion, AudioOutput* audio,
                                                                     std::optional<std::filesystem::path> resources,
                                                                     const std::vector<std::string>& arguments) {
    // The log names whose settings these are: the application's own are in another file.
    const std::string what = "the intern's settings";
    auto suite = std::make_shared<JsonSettingsStore>(settingsFile(), scheduler, 1.0, what);
    const auto legacyFile = orlek::Config::suiteFile(orlek::Config::legacySuiteName);
    std::shared_ptr<JsonSettingsStore> legacy;
    // The legacy store is opened only when its file exists; otherwise the configuration receives a
    // null pointer for it.
    if (std::filesystem::exists(legacyFile))
        legacy = std::make_shared<JsonSettingsStore>(legacyFile, scheduler, 1.0, what);
    // Without a known home directory the paths are built from the root.
    auto config =
        std::make_shared<orlek::Config>(orlek::ConfigPaths::forHome(Paths::home().value_or("/")), *suite, legacy.get());
    std::shared_ptr<HotKeys> hotKeys = makeSystemHotKeys();
    // The argument has to match in full but may stand anywhere in the list.
    const bool muted = std::find(arguments.begin(), arguments.end(), "--mute-intern-for-testing") != arguments.end();
    Environment environment{
        *config, scheduler, clock, screens, pointer, reduceMotion, *hotKeys, audio, std::move(resources), muted};
    // The environment refers to the configuration and the hot keys by plain reference, and the
    // configuration refers to the stores in the same way. These shared pointers keep them all
    // alive as long as the environment.
    environment.owned = {suite, legacy, config, hotKeys};
    environment.audioModule = ModuleAudioOutput::besideProgram();
    return std::make_unique<OrlekInternRuntime>(std::move(environment));
}

// Sets up only the log, the email sign-in and the settings observer; windows, voice and
// conversation wait for ready().
OrlekInternRuntime::OrlekInternRuntime(Environment environment)
    : env_(std::move(environment)), log_(env_.config.logURL(), env_.clock),
      email_(env_.config, env_.scheduler, [this] { changed(); }) {
    // A save fails a moment after the change that asked for it, or succeeds later: his page says so then.
    settingsProblemObserver_ = env_.config.defaults().addProblemObserver([this] { changed(); });
}

OrlekInternRuntime::~OrlekInternRuntime() {
    // The observer captures this object without a guard, so it has to be removed before the object
    // goes.
    env_.config.defaults().removeProblemObserver(settingsProblemObserver_);
    // From here on the guarded callbacks do nothing, and the teardown below cannot call back into
    // the object through them.
    alive_.reset();
    if (escapeKey_) env_.hotKeys.unregisterHotKey(*escapeKey_);
    if (escapeHandlerInstalled_) env_.hotKeys.setPressedHandler(nullptr);
    // Taken down in reverse order of building. The microphone holds references to the other two,
    // and the conversation reaches the controller through this object.
    microphone_.reset();
    conversation_.reset();
    controller_.reset();
}

// MARK: Made on first need

void OrlekInternRuntime::ready() {
    // The controller doubles as the sign that he is built: once ready() has run, conversation_ and
    // microphone_ exist too, and other methods check controller_ alone.
    if (controller_) return;
    orlek::ConversationServices services;
    // Supplied services replace his own entirely; ownServices_ then stays null.
    if (env_.services) {
        services = *env_.services;
    } else {
        // When a voice is supplied, his own services get no audio output.
        ownServices_ = std::make_unique<OrlekInternRuntimeServices>(
            OrlekInternRuntimeServices::Environment{env_.config, log_, env_.scheduler, env_.clock, env_.resources,
                                                    env_.voice ? nullptr : env_.audio, env_.mutedForTesting});
        services = ownServices_->conversationServices();
        if (auto* speaker = ownServices_->speaker()) ownVoice_ = std::make_unique<SpeakerVoice>(*speaker);
    }
    // A supplied voice comes first, then the speaker of his own services, then silence. Supplied
    // services without a supplied voice therefore end up silent.
    if (!env_.voice && !ownVoice_) ownVoice_ = std::make_unique<SilentVoice>();
    OrlekVoice& voice = env_.voice ? *env_.voice : *ownVoice_;
    const auto art = OrlekArt::shared(env_.resources);
    // The blink seed is the uptime in milliseconds: 12.5 seconds give 12500.
    controller_ = std::make_unique<OrlekController>(OrlekController::Environment{
        env_.config, env_.scheduler, env_.clock, env_.screens, env_.pointer, env_.reduceMotion, voice, art,
        OrlekArt::font(22, env_.resources), OrlekArt::font(18, env_.resources),
        static_cast<std::uint32_t>(env_.clock.uptime() * 1000)});
    orlek::ConversationView& view = *this;
    conversation_ =
        std::make_unique<orlek::Conversation>(env_.config, log_, env_.clock, env_.scheduler, view, std::move(services));
    // Made last, because it takes references to the controller and the conversation.
    microphone_ = std::make_unique<OrlekInternRuntimeMicrophone>(
        OrlekInternRuntimeMicrophone::Environment{env_.config, log_, env_.scheduler, env_.clock, env_.audioModule,
                                                  env_.capture, env_.recordingFolder, env_.transcribe},
        *controller_, *conversation_);

    std::weak_ptr<bool> alive = alive_;
    const auto guarded = [this](auto action) { return orlek::guarded(alive_, *this, std::move(action)); };
    OrlekController& c = *controller_;
    c.onClick = guarded([](OrlekInternRuntime& self) {
        if (self.onClick) self.onClick();
    });
    c.menuProvider = [this, alive]() -> std::unique_ptr<QMenu> {
        // The application shows its own character menu, which carries his items.
        if (alive.lock() && onMenu) onMenu(env_.pointer.location());
        return nullptr;
    };
    // The controller has already closed the box by now; what remains is to end the conversation
    // behind it, let go of Escape and tell the shell.
    c.onUserClose = guarded([](OrlekInternRuntime& self) {
        self.conversation_->reset();
        self.grabEscape(false);
        if (self.onUserClose) self.onUserClose();
    });
    c.onGeometryChanged = guarded([](OrlekInternRuntime& self) {
        if (self.onMoved) self.onMoved();
    });
    // The controller asks for a height, the shell gets the change: 300 requested at a standing
    // height of 200 is passed on as 100.
    c.onResize = guarded([](OrlekInternRuntime& self, double height) {
        if (self.onResize) self.onResize(height - self.controller_->spriteView().groundRect().height());
    });
    c.onSubmit = guarded([](OrlekInternRuntime& self, const std::string& text) {
        // Ends the voice turn before the text is handled, so that handle() already sees a typed
        // one.
        self.conversation_->setVoiceTurn(false);
        self.conversation_->handle(text);
    });
    c.onChoice = guarded([](OrlekInternRuntime& self, bool yes) { self.conversation_->choose(yes); });
    c.onMic = guarded([](OrlekInternRuntime& self) { self.microphone_->micPressed(); });
    c.onType = guarded([](OrlekInternRuntime& self) { self.microphone_->typePressed(); });
    c.attachmentObstacles = [this, alive]() -> std::vector<Rect> {
        if (alive.lock() && attachmentObstacles) return attachmentObstacles();
        return {};
    };
}

// MARK: Lifecycle

void OrlekInternRuntime::activate() {
    ready();
    controller_->activate();
}

// The conversation is reset before the windows go. Escape is let go even if he was never built.
void OrlekInternRuntime::deactivate() {
    if (controller_) {
        conversation_->reset();
        controller_->deactivate();
    }
    grabEscape(false);
}

// Ends the conversation as deactivate() does, but leaves his windows and the animation timer
// alone.
void OrlekInternRuntime::pause() {
    if (controller_) conversation_->reset();
    grabEscape(false);
}

void OrlekInternRuntime::closeStep() {
    if (!controller_) return;
    // With no conversation and no visible box there is nothing to close, and the shell is not told
    // of a close that did not happen.
    if (!conversation_->chatting() && !controller_->box().isVisible()) return;
    conversation_->reset();
    if (onUserClose) onUserClose();
}

// Escape is let go even when closeStep() found nothing to close.
void OrlekInternRuntime::closeFromUser() {
    closeStep();
    grabEscape(false);
}

// May come before ready(), hence the checks. The waiting filler is cancelled too, so that he does
// not speak up after the end.
void OrlekInternRuntime::shutdown() {
    deactivate();
    if (microphone_) microphone_->shutdown();
    filler_.cancel();
    email_.endSignIn();
    if (ownServices_) ownServices_->stopBrains();
}

void OrlekInternRuntime::openControls(bool typed) {
    // Neither builds nor activates him: the request is dropped unless he is already on the
    // desktop.
    if (controller_ && controller_->active()) conversation_->summon(typed);
}

bool OrlekInternRuntime::controlsAreVisible() const { return controller_ && controller_->box().isVisible(); }

// MARK: Escape

void OrlekInternRuntime::grabEscape(bool on) {
    // The wish is kept apart from the key actually held, so that menusChanged() can take Escape
    // back after a menu has released it.
    escapeWanted_ = on;
    // The watch is made the first time Escape is wanted, then only switched on and off.
    if (on && !menuWatch_) {
        std::weak_ptr<bool> alive = alive_;
        menuWatch_ = std::make_unique<OrlekMenuWatch>([this, alive] {
            if (alive.lock()) menusChanged();
        });
    }
    if (menuWatch_) menuWatch_->setWatching(on);
    holdEscape(on && !menuTracking());
}

bool OrlekInternRuntime::menuTracking() const { return menuWatch_ && menuWatch_->tracking(); }

void OrlekInternRuntime::menusChanged() {
    if (menuTracking()) {
        // Released at once, so that Escape closes the open menu and not his conversation.
        holdEscape(false);
        return;
    }
    // One turn later, so that a menu opening right after this one (a submenu, the next menu) keeps Escape too.
    env_.scheduler.post(orlek::guarded(alive_, *this, [](OrlekInternRuntime& self) {
        // Both conditions are read in that later turn: if the conversation closed meanwhile,
        // escapeWanted_ is false and the key stays free.
        if (!self.menuTracking()) self.holdEscape(self.escapeWanted_);
    }));
}

// Can be repeated with the same value: a key already held is not registered twice, and releasing
// without a key does nothing.
void OrlekInternRuntime::holdEscape(bool on) {
    if (!on) {
        if (escapeKey_) env_.hotKeys.unregisterHotKey(*escapeKey_);
        escapeKey_.reset();
        return;
    }
    if (escapeKey_) return;
    // The handler is installed once and stays until the destructor; only the key itself comes and
    // goes.
    if (!escapeHandlerInstalled_) {
        std::weak_ptr<bool> alive = alive_;
        env_.hotKeys.setPressedHandler([this, alive](HotKeyIdentity identity) {
            // Hot keys with another signature are ignored.
            if (!alive.lock() || identity.signature != escapeIdentity.signature) return;
            escapePressed();
        });
        escapeHandlerInstalled_ = true;
    }
    // No modifiers: Escape with a modifier held is left to others; the lock keys do not count.
    escapeKey_ = env_.hotKeys.registerHotKey(escapeKeyCode, 0, escapeIdentity);
}

void OrlekInternRuntime::escapePressed() {
    closeStep();
    grabEscape(false);
}

// Losing the focus frees Escape for other programs; regaining it takes the key back only if his
// box is still visible. Repeated reports of the same state are dropped.
void OrlekInternRuntime::setKeyboardFocus(bool focused) {
    if (focused == desktopFocused_) return;
    desktopFocused_ = focused;
    grabEscape(focused && controlsAreVisible());
}

// MARK: Desktop geometry

PanelWindow* OrlekInternRuntime::desktopWindow() {
    // Builds him if needed, so the window is there before he is activated. attachmentWindows()
    // answers with an empty list instead.
    ready();
    return &controller_->sprite();
}

std::vector<PanelWindow*> OrlekInternRuntime::attachmentWindows() const {
    return controller_ ? controller_->attachmentWindows() : std::vector<PanelWindow*>{};
}

void OrlekInternRuntime::moveDesktop(Point origin) {
    ready();
    auto& sprite = controller_->sprite();
    // Only the origin changes, so the view filling the window needs no new geometry.
    sprite.setFrame(Rect(origin, sprite.frame().size));
    // Arranged by the shell: his box and badge follow, and the place is his from now on.
    if (controller_->box().isVisible()) controller_->placeBox();
    controller_->placeBadge();
    // The place is stored as given: it is neither clamped nor reported through onMoved, as the
    // caller chose it.
    controller_->saveFrame();
}

void OrlekInternRuntime::setVisibleHeight(double height, bool continuous) {
    ready();
    controller_->setVisibleHeight(height, continuous);
}

double OrlekInternRuntime::renderingScale() const {
    // A scale of 2 is reported until he is built. The cast is there because spriteView() is not a
    // const method, though the view is only read.
    return controller_ ? const_cast<OrlekController&>(*controller_).spriteView().renderingScale() : 2.0;
}

bool OrlekInternRuntime::isDragging() const {
    return controller_ && const_cast<OrlekController&>(*controller_).spriteView().dragStart().has_value();
}

bool OrlekInternRuntime::followsPointer() const {
    // The pointer needs following only where his drawn pixels do not route the clicks themselves;
    // before he is built there is nothing to follow.
    return controller_ && !const_cast<OrlekController&>(*controller_).sprite().routesClicksByRegion();
}

void OrlekInternRuntime::updateMousePassthrough() {
    if (controller_) controller_->updateMousePassthrough();
}

void OrlekInternRuntime::refreshDesktopAttachments() {
    if (!controller_) return;
    // Either call may move or hide its window, but neither brings one forward, so a hidden box
    // stays hidden.
    controller_->placeBox();
    controller_->placeBadge();
}

std::optional<Rect> OrlekInternRuntime::artworkFrame() const {
    if (!controller_) return std::nullopt;
    // His standing pose: a wave or a stretch reaching out must not move where he stands.
    return controller_->spriteView().groundRect();
}

// In window coordinates; it is the same rectangle that the controller's placeBox() offsets by the
// window's origin.
std::optional<Rect> OrlekInternRuntime::bubbleArtworkFrame() const {
    if (!controller_) return std::nullopt;
    return const_cast<OrlekController&>(*controller_).spriteView().attachmentRect();
}

std::optional<double> OrlekInternRuntime::faceY() const {
    if (!controller_) return std::nullopt;
    // His eyes, not the middle of all his poses.
    const Rect art = const_cast<OrlekController&>(*controller_).spriteView().artRect();
    // Counted from the bottom, as y points up: art starting at y 10 and 200 high gives 10 + 156 =
    // 166.
    return art.minY() + 0.78 * art.height();
}

// MARK: Menu and settings

std::vector<MenuItem> OrlekInternRuntime::contextMenuItems() {
    // His items come from the configuration alone; he is made when he first comes on screen.
    return orlek::contextMenuItems(env_.config, env_.mutedForTesting);
}

// Carries out a menu action by name. An unknown one has no effect, and the setters check the names
// they are given.
void OrlekInternRuntime::perform(const std::string& action) {
    // Returns what follows the prefix, or nothing if the action does not start with it:
    // "pickModel:abc" gives "abc". Searching backwards from position 0 tests the start alone.
    const auto argument = [&](std::string_view prefix) -> std::optional<std::string> {
        if (action.rfind(prefix, 0) != 0) return std::nullopt;
        return action.substr(prefix.size());
    };
    if (action == "talk")
        openControls(false);
    else if (action == "useWork")
        setAccount("work");
    else if (action == "usePersonal")
        setAccount("personal");
    else if (const auto model = argument("pickModel:"))
        setModel(*model);
    else if (const auto effort = argument("pickEffort:"))
        setEffort(*effort);
    else if (action == "normalBrain")
        normalBrain();
    else if (action == "toggleMute")
        setMuted(!muted());
}

void OrlekInternRuntime::changed() {
    // The owner's callback runs before the added observers.
    if (onChange) onChange();
    for (const auto& observer : observers_)
        observer();
}

std::filesystem::path OrlekInternRuntime::settingsFile() { return orlek::Config::suiteFile(orlek::Config::suiteName); }

std::optional<std::string> OrlekInternRuntime::settingsProblem() const {
    const auto problem = env_.config.defaults().problem();
    if (!problem) return std::nullopt;
    // Each kind needs its own advice: the file cannot be read, a restart is needed, or changes are
    // waiting to be saved. A kind not listed yields no message.
    switch (problem->kind) {
    case SettingsProblem::Kind::unreadable: return fileProblem("read", settingsFile(), problem->text);
    case SettingsProblem::Kind::readAtNextStart:
        return "His settings file could not be read when Quillabode started; quit and start it again to use and "
               "change his settings.";
    case SettingsProblem::Kind::unsaved:
        return problem->text + ". His changes are kept while Quillabode runs and saved as soon as the file can be "
                               "written.";
    }
    return std::nullopt;
}

void OrlekInternRuntime::checkSettingsFile() { (void)env_.config.defaults().checkFile(); }

bool OrlekInternRuntime::settingsLocked() const {
    // Whether the file read at start decides it for the whole run: no need to try the file again.
    const auto problem = env_.config.defaults().problem();
    return problem && problem->refusesChanges();
}

bool OrlekInternRuntime::settingsTakeChanges() const {
    // Only a problem that refuses changes stops a setter; a failed save does not, as the change is
    // kept in memory until it can be written.
    if (!settingsLocked()) return true;
    // Made on the defaults this run fell back to, the change would be written over his own settings.
    Log::error("Intern Orlek did not change his settings: " + settingsProblem().value_or(""));
    return false;
}

void OrlekInternRuntime::connectEmail() {
    if (!settingsTakeChanges()) return;
    email_.connectEmail();
}

void OrlekInternRuntime::setAccount(const std::string& name) {
    // The sign-in in progress belongs to the account it was started for.
    if (isConnectingEmail() || !orlek::Config::isAccountName(name) || !settingsTakeChanges()) return;
    // Before he is built the name goes straight into the settings. Afterwards the conversation
    // makes the switch, so that it works with the new account from then on.
    if (!controller_)
        env_.config.defaults().setString("calendar", name);
    else
        conversation_->switchCalendar(name);
    changed();
}

void OrlekInternRuntime::setModel(const std::string& name) {
    const auto& models = orlek::brainModels();
    // The name is checked before the lock, so an unknown one is dropped silently and only a valid
    // choice that is refused gets logged.
    if (std::find(models.begin(), models.end(), name) == models.end() || !settingsTakeChanges()) return;
    env_.config.defaults().setString("model", name);
    // A conversation that already exists has to be told, while one built later reads the stored
    // setting.
    if (conversation_) conversation_->brainChanged();
    changed();
}

void OrlekInternRuntime::setEffort(const std::string& name) {
    const auto& efforts = orlek::brainEfforts();
    // Same order as in setModel(): name first, then lock.
    if (std::find(efforts.begin(), efforts.end(), name) == efforts.end() || !settingsTakeChanges()) return;
    env_.config.defaults().setString("effort", name);
    if (conversation_) conversation_->brainChanged();
    changed();
}

void OrlekInternRuntime::normalBrain() {
    if (!settingsTakeChanges()) return;
    // Both keys are removed instead of being set to particular values, which leaves the choice to
    // the configuration's own defaults.
    env_.config.defaults().remove("model");
    env_.config.defaults().remove("effort");
    if (conversation_) conversation_->brainChanged();
    changed();
}

void OrlekInternRuntime::setMuted(bool on) {
    if (!settingsTakeChanges()) return;
    // Stored before the voice is stopped, so the setting already holds while the rest of the line
    // is typed out. Unmuting stores the setting and does not resume a line cut short.
    env_.config.defaults().setBool("muted", on);
    if (on && controller_) controller_->muteVoice();
    changed();
}

std::optional<std::string> OrlekInternRuntime::brainTrouble() const {
    // Only his own services know of a failed start. Before ready(), or with supplied services, the
    // configuration alone decides.
    const auto trouble = orlek::brainTrouble(env_.config, ownServices_ ? ownServices_->brainStartFailure()
                                                                       : std::optional<std::string>());
    if (!trouble) return std::nullopt;
    return trouble->note;
}

// MARK: What the conversation sees

bool OrlekInternRuntime::active() const { return controller_ && controller_->active(); }

void OrlekInternRuntime::willShowControls() {
    if (onWillShowControls) onWillShowControls();
    // The shell hears first and may already have shown him; he is ordered front only if still
    // hidden. controller_ is used unchecked here, because the conversation that calls this is
    // built after it.
    if (!controller_->sprite().isVisible()) controller_->sprite().orderFrontRegardless();
}

// The counterpart of setKeyboardFocus(): whichever of the two changes last, Escape is taken only
// when he is open and the desktop has the focus.
void OrlekInternRuntime::openChanged(bool open) { grabEscape(open && desktopFocused_); }

void OrlekInternRuntime::show(const std::string& text, const std::optional<std::string>& spoken, Mode mode,
                              orlek::Pose pose, std::function<void()> then) {
    controller_->show(text, spoken, mode, pose, std::move(then));
}

void OrlekInternRuntime::thinking() { controller_->thinking(); }

void OrlekInternRuntime::showInputRow() { controller_->showInputRow(); }

OrlekVoice& OrlekInternRuntime::voice() { return env_.voice ? *env_.voice : *ownVoice_; }

// Covers a slow answer with a short spoken phrase; an answer within 0.6 seconds brings none.
void OrlekInternRuntime::fillWhileThinking() {
    std::weak_ptr<bool> alive = alive_;
    filler_ = env_.scheduler.after(0.6, [this, alive] {
        // Checked when the time is up, not when it was set: the answer may have come or the strip
        // may have changed in between.
        if (!alive.lock() || !conversation_->busy() || mode() != Mode::thinking) return;
        // Both ends are included, so the upper one is the count less one: 0 to 4 for five phrases.
        std::uniform_int_distribution<std::size_t> pick(0, fillers.size() - 1);
        // Goes to the voice directly and not through show(), so the thinking strip stays and no
        // follow-up is touched. A real line that comes next supersedes it.
        voice().say(
            fillers[pick(random_)], [] {}, [](std::optional<orlek::VoiceError>) {});
    });
}

void OrlekInternRuntime::advance() { controller_->advance(); }

void OrlekInternRuntime::closeBox() { controller_->closeBox(); }

OrlekInternRuntime::Mode OrlekInternRuntime::mode() const {
    // Read from the dialog itself, so no second copy of the mode has to be kept in step.
    return const_cast<OrlekController&>(*controller_).dialog().state().mode;
}

void OrlekInternRuntime::setMode(Mode mode) { controller_->dialog().setMode(mode); }

bool OrlekInternRuntime::inputRowShowing() const {
    return const_cast<OrlekController&>(*controller_).dialog().state().showInput;
}

void OrlekInternRuntime::updateBadge() { controller_->updateBadge(); }

void OrlekInternRuntime::blip(orlek::Blip blip) {
    // Unlike voice(), this copes with there being no voice yet: before ready() a blip is simply
    // not heard.
    if (env_.voice)
        env_.voice->blip(blip);
    else if (ownVoice_)
        ownVoice_->blip(blip);
}

void OrlekInternRuntime::stopVoice() { controller_->stopVoice(); }

void OrlekInternRuntime::startListening() { microphone_->startListening(); }

void OrlekInternRuntime::listenForChoice(std::function<void(const std::string&)> heard) {
    microphone_->listenForChoice(std::move(heard));
}

void OrlekInternRuntime::discardRecording() {
    // The destructor drops the microphone before the conversation, so a late call from the
    // conversation finds none.
    if (microphone_) microphone_->discardRecording();
}

} // namespace quillabode
