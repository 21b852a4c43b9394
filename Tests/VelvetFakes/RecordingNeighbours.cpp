/*
 * Builds the app's collaborators for a test, either as recorders or as real objects wired to the
 * test's clock, scheduler, settings and folder. Each factory logs its "make:" entry before
 * building, and all recorders share one log, so a test can check the order of calls across
 * objects. The caller owns what is returned; the rig mostly keeps plain pointers, which are valid
 * only while that owner lives and which the next call to the same factory replaces. Options such
 * as the initial configuration are read when a factory runs, so a test sets them beforehand.
 */
#include "RecordingNeighbours.hpp"

#include "FakeCustomerInternModel.hpp"
#include "FakeDevWatch.hpp"
#include "ManualDelayedQueue.hpp"

#include "Characters/Companion.hpp"
#include "Focus/ZozedFocusModeSettings.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Settings/QtLibraryWindowController.hpp"

namespace quillabode::testing {

// Logs every call, even when the frame is unchanged, so a test can count redundant moves.
void LoggingPanelWindow::setFrame(const Rect& frame) {
    frame_ = frame;
    log_.add("panel:" + owner_ + ".setFrame:" + toString(frame));
}

void LoggingPanelWindow::orderFrontRegardless() {
    visible_ = true;
    log_.add("panel:" + owner_ + ".orderFront");
}

void LoggingPanelWindow::orderOut() {
    visible_ = false;
    log_.add("panel:" + owner_ + ".orderOut");
}

// Leaves two entries, the panel's first: show("Hi", true, false) logs "panel:bubble.orderFront"
// and then "bubble.show:Hi:update". Tests that compare the whole log depend on this order.
void RecordingControlBubble::show(const std::string& text, bool requiresUpdate, bool transient) {
    visible = true;
    panel_.orderFrontRegardless();
    log_.add("bubble.show:" + text + (requiresUpdate ? ":update" : "") + (transient ? ":transient" : ""));
}

bool FakeOnboarding::send(TutorialEvent event) {
    // The entry holds the enumerator's number, so reordering TutorialEvent changes the expected
    // log text.
    log_.add("onboarding.send:" + std::to_string(static_cast<int>(event)));
    // Only a click can be consumed, and only after the test sets consumesClicks. Other events are
    // logged but answered with false.
    return consumesClicks && event == TutorialEvent::clicked;
}

// The settings model is a real one over the given store and catalog; only the window around it is
// faked.
RecordingLibrary::RecordingLibrary(CallLog& log, SettingsStore& defaults, const CharacterCatalog& characters)
    : log_(log), model_(defaults, characters) {}

void RecordingLibrary::present(const std::optional<std::string>& page) {
    visible = true;
    // A call without a page is logged as "library.present:-", which keeps it apart from a call
    // with an empty page name.
    log_.add("library.present:" + page.value_or("-"));
}

void RecordingLibrary::setActive(const std::string& active, const std::vector<std::string>& onScreen,
                                 const std::vector<std::string>& availableIDs) {
    std::string ids;
    // Joins with commas and no trailing one: "a" and "b" on screen with "a" active log
    // "library.setActive:a:a,b". With nothing on screen the entry ends in the colon.
    for (const auto& id : onScreen)
        ids += (ids.empty() ? "" : ",") + id;
    // Kept for inspection but left out of the log entry, so a test checks it through the field.
    available = availableIDs;
    log_.add("library.setActive:" + active + ":" + ids);
}

std::unique_ptr<InterfaceAudio> RecordingNeighbours::makeInterfaceAudio(SettingsStore& defaults) {
    log_.add("make:interfaceAudio");
    auto made = std::make_unique<InterfaceAudio>(defaults, audioOutput_, context_.scheduler, context_.clock,
                                                 std::vector<std::string>{},
                                                 soundResources.value_or(context_.folder / "no-sounds"));
    audio = made.get();
    return made;
}

std::unique_ptr<PanelWindow> RecordingNeighbours::makeSpritePanel() {
    log_.add("make:spritePanel");
    auto made = std::make_unique<LoggingPanelWindow>(log_, "zozed");
    lightPanel = made.get();
    return made;
}

std::unique_ptr<PixelSpriteView> RecordingNeighbours::makeSpriteView() {
    log_.add("make:spriteView");
    auto made = std::make_unique<PixelSpriteView>(context_.clock, context_.scheduler, context_.reduceMotion,
                                                  context_.resources);
    spriteView = made.get();
    return made;
}

std::unique_ptr<ControlSystem> RecordingNeighbours::makeControlSystem() {
    log_.add("make:control");
    auto made = std::make_unique<FakeControlSystem>(log_);
    // Set before the object is handed over, so the app's first look at config() already sees the
    // test's values.
    made->configuration = initialConfig;
    control = made.get();
    return made;
}

std::unique_ptr<ControlBubble> RecordingNeighbours::makeControlBubble() {
    log_.add("make:controlBubble");
    auto made = std::make_unique<RecordingControlBubble>(log_);
    bubble = made.get();
    return made;
}

std::unique_ptr<LaunchMoment> RecordingNeighbours::makeLaunchMoment() {
    log_.add("make:launchMoment");
    auto made = std::make_unique<FakeLaunchMoment>(log_);
    launchMoment = made.get();
    return made;
}

std::unique_ptr<AppUpdater> RecordingNeighbours::makeUpdater() {
    log_.add("make:updater");
    // The updater is real and only its framework is a recorder, built when the updater calls the
    // factory. That lambda uses this rig's log, so the rig must still exist whenever it is called.
    auto made = std::make_unique<AppUpdater>(
        updaterInfo, context_.defaults, context_.workspace,
        [this] { return std::make_unique<RecordingUpdateFramework>(log_); }, updaterOrigin);
    updater = made.get();
    return made;
}

std::unique_ptr<OnboardingController> RecordingNeighbours::makeOnboarding() {
    log_.add("make:onboarding");
    auto made = std::make_unique<FakeOnboarding>(log_);
    onboarding = made.get();
    return made;
}

std::unique_ptr<InstallMover> RecordingNeighbours::makeInstallMover() {
    log_.add("make:installMover");
    // Works on a copy: the defaults below fill only what the test left empty, and moving the copy
    // away leaves moverEnvironment intact for another call.
    auto environment = moverEnvironment;
    if (environment.workspace == nullptr) environment.workspace = &context_.workspace;
    if (!environment.poster) environment.poster = context_.posted.poster();
    return std::make_unique<InstallMover>(std::move(environment));
}

std::unique_ptr<ZozedFocusMode> RecordingNeighbours::makeFocusMode() {
    log_.add("make:focusMode");
    // Commands from folders of the test's own; the link stays off unless the test turns it on.
    std::shared_ptr<const FocusModeCommands> commands = focusCommands;
    if (!commands)
        commands = std::make_shared<FocusModeCommands>(context_.folder / "focus-shortcuts",
                                                       context_.folder / "bundled-focus-shortcuts");
    auto made = std::make_unique<ZozedFocusMode>(context_.defaults, commands, context_.posted.poster());
    focusMode = made.get();
    return made;
}

std::unique_ptr<VidaController> RecordingNeighbours::makeVida() {
    log_.add("make:vida");
    auto made = std::make_unique<RecordingVida>(log_);
    vida = made.get();
    return made;
}

std::unique_ptr<InternRuntime> RecordingNeighbours::makeIntern() {
    log_.add("make:intern");
    auto made = std::make_unique<RecordingIntern>(log_);
    intern = made.get();
    return made;
}

std::unique_ptr<LibraryWindowController> RecordingNeighbours::makeLibrary(ControlSystem& controls) {
    log_.add("make:library");
    if (realSettingsWindow) {
        // The real window always gets commands over the rig's folders. A test's focusCommands
        // reach the Focus link but not this window.
        auto commands = std::make_shared<FocusModeCommands>(context_.folder / "focus-shortcuts",
                                                            context_.folder / "bundled-focus-shortcuts");
        // The window receives the address of the control system, not ownership of it, so the
        // caller keeps that object alive.
        auto made = std::make_unique<QtLibraryWindowController>(QtLibraryWindowController::Environment{
            .defaults = context_.defaults,
            .catalog = context_.characters,
            .characters = SettingsCharacter::listed(context_.characters, Companion::allCases()),
            .control = &controls,
            .login = nullptr,
            .focusMode = std::make_unique<ZozedFocusModeSettings>(context_.defaults, commands),
        });
        settingsWindow = made.get();
        return made;
    }
    auto made = std::make_unique<RecordingLibrary>(log_, context_.defaults, context_.characters);
    library = made.get();
    return made;
}

// Looks for the pack in packSources first, then in the program-wide cache, and last in the
// resource folder. The controller is real, with its calls logged and a recording panel beneath it.
std::shared_ptr<ManifestCharacterController> RecordingNeighbours::makePackController(const std::string& id) {
    log_.add("make:pack:" + id);
    // An id the test did not supply gains a null entry here, which counts as not supplied both now
    // and on later calls.
    auto pack = packSources[id];
    if (!pack) {
        // Each resources pack is read once per test program.
        static std::map<std::string, std::shared_ptr<const ManifestCharacter>> loaded;
        // A reference into the map, so assigning to it below fills the cache for later rigs in the
        // same program too.
        auto& cached = loaded[id];
        if (!cached) {
            const auto folder = Companion::resourceFolder();
            // Without resources there is no controller and no entry in packs or packPanels. The
            // cache slot stays null, so a later call tries again.
            if (!folder) return nullptr;
            cached = std::make_shared<const ManifestCharacter>(*folder / "characters" / id);
        }
        pack = cached;
    }
    auto panel = std::make_unique<LoggingPanelWindow>(log_, id);
    panel->shapesInput = panelsShapeInput;
    // Must come before the panel is moved into the controller, because the local pointer is null
    // afterwards.
    packPanels[id] = panel.get();
    // Reduce Motion is passed as a function that asks the test's object each time, so a change
    // during the test takes effect without rebuilding. It captures that object rather than this
    // rig.
    ManifestCharacterController::Environment environment{context_.defaults,
                                                         context_.clock,
                                                         context_.scheduler,
                                                         context_.screens,
                                                         context_.pointer,
                                                         [&motion = context_.reduceMotion] { return motion.isOn(); },
                                                         context_.folder / "Application Support"};
    auto made = std::make_shared<RecordingPackController>(log_, Companion(pack->manifest(), pack),
                                                          std::move(environment), std::move(panel));
    packs[id] = made.get();
    return made;
}

// The runtime arrives as a weak pointer and is passed on as one, so this factory gives the ability
// no ownership of its controller.
std::shared_ptr<CustomerInternAbility>
RecordingNeighbours::makeCustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:intern");
    // The welcome counts as seen, so the assistant's bubble opens only when a test asks for it.
    internModel = std::make_shared<FakeCustomerInternModel>();
    // Set before the ability is built, so even its constructor finds the welcome already seen.
    internModel->stateValue.hasSeenWelcome = true;
    return std::make_shared<CustomerInternAbility>(
        std::move(runtime), internModel, CustomerInternAbility::Environment{context_.screens, context_.scheduler});
}
std::shared_ptr<ClockCharacter>
RecordingNeighbours::makeClockCharacter(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:clock");
    // UTC and "en_US" are fixed here, so the clocks do not depend on the time zone or language of
    // the machine running the test.
    return std::make_shared<ClockCharacter>(
        std::move(runtime), WorldClockStore(context_.defaults, WorldClockStore::standardKey),
        ClockCharacter::Environment{context_.clock, context_.scheduler, context_.screens,
                                    [] { return TimeZone::utc(); }, "en_US"});
}
std::shared_ptr<ZeredoAbility>
RecordingNeighbours::makeZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:zeredo");
    // The dancer's helper never runs here: its queue moves only when a test drives it.
    ZeredoAbility::Environment environment{
        context_.clock,
        context_.scheduler,
        context_.screens,
        [&motion = context_.reduceMotion] { return motion.isOn(); },
        [] {
            // Made only when the ability asks for its service. The last function discards every
            // action meant for the main thread.
            return std::make_unique<NowPlayingService>(
                NowPlayingService::Environment{std::nullopt, std::make_unique<ManualDelayedQueue>(),
                                               std::make_unique<ThreadedHelperLauncher>(), [](MainThread::Action) {}});
        },
        nullptr};
    return std::make_shared<ZeredoAbility>(std::move(runtime), std::move(environment));
}
std::shared_ptr<DodiAbility> RecordingNeighbours::makeDodiAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:dodi");
    // No services: the meter reads and watches nothing here.
    return DodiAbility::make(std::move(runtime),
                             DodiAbility::Environment{context_.scheduler, context_.clock,
                                                      [&motion = context_.reduceMotion] { return motion.isOn(); },
                                                      nullptr, nullptr});
}
std::shared_ptr<DevWatchController>
RecordingNeighbours::makeDevWatchController(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:devwatch");
    // A watch that samples nothing: its background work is dropped.
    FakeDevWatchPlatform platform;
    auto environment = platform.environment(context_.clock, context_.scheduler, context_.screens, context_.defaults);
    // Fixed to off, unlike the other abilities here that take the setting: changing the rig's
    // Reduce Motion does not reach this one.
    environment.reduceMotion = [] { return false; };
    // Opens nothing and reports failure at once, before the call returns. The callback may be
    // empty.
    environment.openURL = [](const std::string&, std::function<void(bool)> done) {
        if (done) done(false);
    };
    environment.background = [](std::function<void()>) {};
    return std::make_shared<DevWatchController>(std::move(runtime), std::move(environment));
}
std::shared_ptr<VerivuController>
RecordingNeighbours::makeVerivuController(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:verivu");
    VerivuController::Environment environment{context_.clock,
                                              context_.scheduler,
                                              context_.screens,
                                              NotificationCenter::standard(),
                                              context_.folder / "Application Support",
                                              [&motion = context_.reduceMotion] { return motion.isOn(); }};
    // The test's own clipboard and save dialog: nothing leaves the test.
    environment.copyText = [this](const std::string& text) { copiedLedgerText = text; };
    // Answers with no path, as when a save dialog is dismissed.
    environment.chooseExportFile = [](const std::string&) { return std::optional<std::filesystem::path>(); };
    return std::make_shared<VerivuController>(std::move(runtime), std::move(environment));
}
std::shared_ptr<SnakeAbility>
RecordingNeighbours::makeSnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    log_.add("make:ability:snake");
    // The food chooser gets a constant seed, so the game's choices do not change from run to run.
    // Windows and application activity come from the rig's own fakes, which the test can alter.
    return std::make_shared<SnakeAbility>(
        std::move(runtime), SnakeAbility::Environment{
                                context_.defaults, NotificationCenter::standard(), context_.scheduler, context_.clock,
                                context_.screens, activeWindows, applicationActivity,
                                [&motion = context_.reduceMotion] { return motion.isOn(); }, 1, seededFoodChooser(1)});
}

std::unique_ptr<RestingPlaceholder> RecordingNeighbours::makeRestingPlaceholder(const std::string& id) {
    log_.add("make:placeholder:" + id);
    auto made = std::make_unique<RecordingPlaceholder>(log_, id);
    // Keyed by character, so placeholders of different characters stay reachable side by side,
    // while a second one for the same id replaces the first pointer.
    placeholders[id] = made.get();
    return made;
}

} // namespace quillabode::testing
