/*
 * Builds the concrete objects the application runs on, from sound and remote configuration to the
 * settings window and the characters' abilities, out of the scheduler, clock, settings store and
 * folders given at construction. Most make functions hand a new object to the caller. What several
 * of them share, such as the sound device, the time watcher and the assistant's model, is made on
 * first use and kept in members, while the meter's two services sit in process-wide slots. The
 * settings window gets factories that call back into this object, so it must not be used after
 * this object is gone. Two of its pages stay empty until makeVida and makeIntern have run.
 */
#include "App/StandardNeighbours.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Focus/FocusModeCommands.hpp"
#include "Foundation/BuildInfo.hpp"
#include "Platform/ModuleAudioOutput.hpp"

#include "Breathing/VidaDesktopController.hpp"
#include "Breathing/VidaSettingsForm.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/SpritePanel.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "Clocks/ClockSettingsForm.hpp"
#include "DevWatch/DevWatchController.hpp"
#include "DevWatch/DevWatchDesktopBackings.hpp"
#include "Dodi/DodiAbility.hpp"
#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiSettingsForm.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Focus/ZozedFocusModeSettings.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SessionBus.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "Intern/CustomerInternModelViews.hpp"
#include "Intern/CustomerInternSettingsForm.hpp"
#include "Intern/InternRuntime.hpp"
#include "Intern/InternSettingsForm.hpp"
#include "Intern/OrlekInternRuntime.hpp"
#include "Intern/StandardCustomerInternModel.hpp"
#include "Ledger/VerivuController.hpp"
#include "Ledger/VerivuSettingsForm.hpp"
#include "NowPlaying/ZeredoAbility.hpp"
#include "Platform/DesktopAgentJump.hpp"
#include "Platform/DevWatchPowerAssertions.hpp"
#include "Platform/LoginItemAutostart.hpp"
#include "Platform/QtApplicationActivity.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/SystemTimeWatcher.hpp"
#include "Platform/WindowActivation.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11ActiveWindows.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/ControlledRuntime.hpp"
#include "Remote/FetchingControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Remote/NetworkControlSystem.hpp"
#include "Remote/QtControlBubble.hpp"
#include "Remote/QtLaunchMoment.hpp"
#include "Remote/QtRestingPlaceholder.hpp"
#include "Remote/RemoteConfigCache.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/FeedbackWindow.hpp"
#include "Settings/InstallMover.hpp"
#include "Settings/QtLibraryWindowController.hpp"
#include "Settings/QtOnboardingController.hpp"
#include "Settings/SettingsModel.hpp"
#include "Snake/SnakeAbility.hpp"
#include "Snake/SnakeSettingsForm.hpp"

#include <QDialog>
#include <QDir>
#include <QUrl>
#include <cstdlib>
#include <unistd.h>

namespace quillabode {

namespace {

/// This program's own version unless the build's information names another; one that is not text shows as a
/// development build.
std::optional<std::string> shownVersion() {
    // The compiled-in version stands when there is no build information or it has no version
    // entry.
    std::optional<std::string> version = QUILLABODE_VERSION;
    // An entry found here decides alone: the text "3" gives "3", while the number 3 gives none
    // rather than falling back to the compiled-in version.
    if (const auto info = BuildInfo::dictionary())
        if (const auto found = info->find("CFBundleShortVersionString"); found != info->end())
            version = found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
    return version;
}

} // namespace

// The services are kept as references, so the caller must keep them alive for as long as this
// object and whatever it makes from them; the arguments and folders are owned here. Members are
// initialised in the order the header declares them, not in this list's order, which is harmless
// while each one reads only its own parameter.
StandardNeighbours::StandardNeighbours(Scheduler& scheduler, const Clock& clock, Workspace& workspace,
                                       SettingsStore& defaults, const CharacterCatalog& characters,
                                       std::vector<std::string> arguments, std::filesystem::path resources,
                                       ReduceMotion& reduceMotion, const Screens& screens, const Pointer& pointer,
                                       std::filesystem::path applicationSupport)
    : scheduler_(scheduler), clock_(clock), workspace_(workspace), defaults_(defaults), characters_(characters),
      arguments_(std::move(arguments)), resources_(std::move(resources)), reduceMotion_(reduceMotion),
      screens_(screens), pointer_(pointer), applicationSupport_(std::move(applicationSupport)) {}

// Defined here because the header only declares the types its unique pointers own, and deleting
// them needs the full definitions. The body runs before any member is destroyed, and emptying both
// slots lets a later object's ensureMeterServices make services on its own scheduler.
StandardNeighbours::~StandardNeighbours() {
    // The meter's services run on this application's scheduler; none outlives it.
    DodiUsageService::setShared(nullptr);
    DodiAgentService::setShared(nullptr);
}

// Called by both makeLibrary and makeDodiAbility, so the services exist whichever comes first and
// both work with the same pair.
void StandardNeighbours::ensureMeterServices() {
    // Each slot is tested by itself: a service already installed stays, and the other is still
    // made.
    if (!DodiUsageService::shared()) DodiUsageService::setShared(DodiUsageService::makeStandard(scheduler_, defaults_));
    if (!DodiAgentService::shared()) {
        auto agents = DodiAgentService::makeStandard(scheduler_, std::make_shared<DesktopAgentJump>());
        // The handler does nothing, and it is in place before the service can be reached through
        // shared().
        agents->onNeedsYou = [] {};
        DodiAgentService::setShared(std::move(agents));
    }
}

// The player reads the settings store passed in, not the one kept here, but it runs on this
// object's scheduler and clock.
std::unique_ptr<InterfaceAudio> StandardNeighbours::makeInterfaceAudio(SettingsStore& defaults) {
    // makeVida and makeIntern repeat this test, so whichever runs first makes the device and the
    // others reuse it. It stays in the member because its users get only a reference or a bare
    // pointer.
    if (!audioOutput_) audioOutput_ = std::make_unique<ModuleAudioOutput>(ModuleAudioOutput::besideProgram());
    return std::make_unique<InterfaceAudio>(defaults, *audioOutput_, scheduler_, clock_, arguments_, resources_);
}
std::unique_ptr<PanelWindow> StandardNeighbours::makeSpritePanel() { return std::make_unique<SpritePanel>(); }
std::unique_ptr<PixelSpriteView> StandardNeighbours::makeSpriteView() {
    return std::make_unique<PixelSpriteView>(clock_, scheduler_, reduceMotion_, resources_);
}
// The two overrides work at different depths: controlSystemOverride replaces the whole service,
// and the key override is then not looked at; configKeyOverride keeps the network service and
// changes only its key.
std::unique_ptr<ControlSystem> StandardNeighbours::makeControlSystem() {
    if (controlSystemOverride) return controlSystemOverride();
    // The override is used as it stands, while the built-in text goes through decodeKey. The
    // argument of value_or is worked out before the call, so the built-in key is decoded even when
    // the override wins. The override is copied, not consumed, and serves a later call too.
    auto key = configKeyOverride.value_or(FetchingControlSystem::decodeKey(ControlKeys::configPublicKeyBase64()));
    return std::make_unique<NetworkControlSystem>(
        clock_, scheduler_, std::move(key), RemoteConfigCache::location(applicationSupport_),
        ControlClient::defaultTimeout, NetworkControlSystem::launchFetchDelay);
}
std::unique_ptr<ControlBubble> StandardNeighbours::makeControlBubble() {
    return std::make_unique<QtControlBubble>(scheduler_);
}
std::unique_ptr<LaunchMoment> StandardNeighbours::makeLaunchMoment() {
    return std::make_unique<QtLaunchMoment>(scheduler_, clock_);
}
// The updater gets the same build information that shownVersion reads for the settings window.
std::unique_ptr<AppUpdater> StandardNeighbours::makeUpdater() {
    return std::make_unique<AppUpdater>(BuildInfo::dictionary(), defaults_, workspace_);
}
// The hot keys pointer is read at this moment and is null until useHotKeys has been called, so
// that call has to come first for the tutorial to receive them.
std::unique_ptr<OnboardingController> StandardNeighbours::makeOnboarding() {
    return std::make_unique<QtOnboardingController>(scheduler_, defaults_, hotKeys_);
}
std::unique_ptr<InstallMover> StandardNeighbours::makeInstallMover() {
    return std::make_unique<InstallMover>(InstallMover::runningApplication(workspace_));
}
// The settings window gets its own focus mode object in makeLibrary, with separate commands; what
// the two have in common here is the settings store.
std::unique_ptr<ZozedFocusMode> StandardNeighbours::makeFocusMode() {
    return std::make_unique<ZozedFocusMode>(defaults_, std::make_shared<FocusModeCommands>());
}
std::unique_ptr<VidaController> StandardNeighbours::makeVida() {
    if (!audioOutput_) audioOutput_ = std::make_unique<ModuleAudioOutput>(ModuleAudioOutput::besideProgram());
    auto vida = std::make_unique<VidaDesktopController>(
        VidaDesktopController::Environment{clock_, scheduler_, defaults_, screens_, pointer_, reduceMotion_,
                                           *audioOutput_, resources_, applicationSupport_, arguments_});
    // The model is picked up before the controller is handed away. Until this has run,
    // makeVidaForm returns null; a second makeVida puts the newer controller's model in its place.
    vidaSettings_ = vida->settingsModel();
    return vida;
}
std::unique_ptr<InternRuntime> StandardNeighbours::makeIntern() {
    if (!audioOutput_) audioOutput_ = std::make_unique<ModuleAudioOutput>(ModuleAudioOutput::besideProgram());
    auto intern = OrlekInternRuntime::makeStandard(scheduler_, clock_, screens_, pointer_, reduceMotion_,
                                                   audioOutput_.get(), resources_, arguments_);
    // His settings page reads him again after every change, whoever made it.
    internSettings_ = std::make_shared<InternSettingsModel>();
    // A bare pointer, which stays valid through the return below: moving the unique pointer hands
    // over ownership without moving the object.
    internSettings_->runtime = intern.get();
    // Like `runtime`: the page reaches him only while the application keeps him.
    internSettings_->onControls = [runtime = intern.get()] {
        // The handler is looked up at each call, not copied now, so one set on him after this
        // function returns is still reached; with none set the call does nothing.
        if (runtime->onControls) runtime->onControls();
    };
    // The observer holds the model weakly, so his observer list does not keep it alive. If
    // makeIntern runs again and nothing else holds the old model, the old observer finds nothing
    // to refresh.
    intern->addObserver([settings = std::weak_ptr<InternSettingsModel>(internSettings_)] {
        if (const auto shared = settings.lock()) shared->refresh();
    });
    // Observers hear only of later changes, so the first reading is taken by hand.
    internSettings_->refresh();
    return intern;
}
std::unique_ptr<LibraryWindowController> StandardNeighbours::makeLibrary(ControlSystem& control) {
    const std::string website = ControlKeys::appending(ControlKeys::productWebOrigin(), "");
    // Only the host, without scheme, port or path, may follow the @ of the support address put
    // together below.
    const std::string host = QUrl(QString::fromStdString(website)).host().toStdString();
    // The inspection callback set further down skips a missing service and never makes one, so
    // both have to be installed by now.
    ensureMeterServices();
    auto library = std::make_unique<QtLibraryWindowController>(QtLibraryWindowController::Environment{
        .defaults = defaults_,
        .catalog = characters_,
        .characters = SettingsCharacter::listed(characters_, Companion::allCases()),
        .control = &control,
        .login = std::make_unique<LoginItemAutostart>(),
        .focusMode = std::make_unique<ZozedFocusModeSettings>(defaults_, std::make_shared<FocusModeCommands>()),
        .openURL = [this](const std::string& url,
                          std::function<void(bool)> done) { workspace_.openURL(url, std::move(done)); },
        .sendFeedback = [] { FeedbackWindow::shared().show(std::nullopt); },
        .version = shownVersion(),
        .icon = resources_ / "icon.png",
        .website = website,
        .supportEmail = "support@" + host,
        .reduceMotion = [&motion = reduceMotion_] { return motion.isOn(); },
        .characterForms = characterForms(),
    });
    // The meter's services read while its pane is looked at.
    library->model().onMeterInspected = [](bool inspected) {
        // The slot is asked on every call instead of keeping the service, so once the destructor
        // has emptied it the callback does nothing.
        if (const auto usage = DodiUsageService::shared()) usage->setInspected(inspected);
        if (const auto agents = DodiAgentService::shared()) agents->setInspected(inspected);
    };
    return library;
}
// Pages are keyed by character id. Each call of a factory makes a new widget without a parent,
// which the caller has to take over, and the factories for "vida" and "intern-orlek" may return
// null.
std::map<std::string, std::function<QWidget*()>> StandardNeighbours::characterForms() {
    std::map<std::string, std::function<QWidget*()>> forms;
    forms["verivu"] = [this] { return makeLedgerForm(); };
    forms["intern"] = [this] { return makeAssistantForm(); };
    forms["vida"] = [this] { return makeVidaForm(); };
    // Not to be confused with "intern" above: that key opens the calendar assistant's page, this
    // one the page of the runtime made in makeIntern.
    forms["intern-orlek"] = [this] { return makeInternForm(); };
    forms["snake"] = [this] { return makeSnakeForm(); };
    forms["dodi"] = [] { return makeMeterForm(); };
    forms["clock"] = [this] { return makeClockForm(); };
    return forms;
}
QWidget* StandardNeighbours::makeLedgerForm() {
    // The ledger's location comes from the same support folder that makeVerivuController passes
    // on. The time is read once, when the page is made.
    return new VerivuSettingsForm(VerivuController::ledgerURL(applicationSupport_), defaults_,
                                  NotificationCenter::standard(), clock_.now());
}
// Works before the character itself exists, since assistant() makes the shared model when it is
// first asked.
QWidget* StandardNeighbours::makeAssistantForm() { return new CustomerInternSettingsForm(assistant()); }
QWidget* StandardNeighbours::makeVidaForm() { return vidaSettings_ ? new VidaSettingsForm(vidaSettings_) : nullptr; }
QWidget* StandardNeighbours::makeInternForm() {
    if (!internSettings_) return nullptr;
    // Brings the model up to date before the new page reads it.
    internSettings_->refresh();
    return new InternSettingsForm(internSettings_);
}
QWidget* StandardNeighbours::makeSnakeForm() {
    // A setting that was never stored counts as on: no value gives true, a stored false stays
    // false.
    const bool sounds = defaults_.boolean(std::string(InterfaceAudio::enabledKey)).value_or(true);
    return new SnakeSettingsForm(sounds, SnakeStore(defaults_, NotificationCenter::standard()));
}
QWidget* StandardNeighbours::makeMeterForm() { return new DodiSettingsForm(DodiSettingsForm::Environment::standard()); }
QWidget* StandardNeighbours::makeClockForm() {
    // The page and makeClockCharacter open their stores on the same settings and the same key, so
    // both work on one list of clocks. The zone is passed as a function, to be asked when needed.
    return new ClockSettingsForm(ClockSettingsForm::Environment{
        .store = WorldClockStore(defaults_, WorldClockStore::standardKey),
        .systemTimeZone = &SystemTimeWatcher::currentTimeZone,
    });
}
// Returns null for an id no companion has and for a companion without a pack, so callers must test
// the result.
std::shared_ptr<ManifestCharacterController> StandardNeighbours::makePackController(const std::string& characterID) {
    auto character = Companion::fromRawValue(characterID);
    if (!character || !character->pack()) return nullptr;
    ManifestCharacterController::Environment environment{
        defaults_,          clock_, scheduler_, screens_, pointer_, [&motion = reduceMotion_] { return motion.isOn(); },
        applicationSupport_};
    // The character's own panel, which comes up at the bottom left until the character is placed.
    return std::make_shared<ManifestCharacterController>(std::move(*character), std::move(environment),
                                                         std::make_unique<SpritePanel>());
}
std::shared_ptr<CustomerInternAbility>
StandardNeighbours::makeCustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    // Called for its effect: assistant_ is null until this has run, and the ability takes that
    // shared pointer rather than the returned reference.
    assistant();
    return std::make_shared<CustomerInternAbility>(std::move(runtime), assistant_,
                                                   CustomerInternAbility::Environment{screens_, scheduler_});
}
// The bubble and the settings page both come through here, so whichever is first makes the watcher
// and the model, and the other gets the same model.
CustomerInternViewModel& StandardNeighbours::assistant() {
    // The assistant hears of time-zone changes through the process's one watcher.
    if (!timeWatcher_) timeWatcher_ = std::make_unique<SystemTimeWatcher>();
    if (!assistant_)
        assistant_ = std::make_shared<CustomerInternModelViews>(makeStandardCustomerInternModel(
            defaults_, scheduler_, clock_, &askForCalendarsInDialog, ModuleAudioOutput::besideProgram()));
    return *assistant_;
}
std::shared_ptr<ClockCharacter>
StandardNeighbours::makeClockCharacter(std::weak_ptr<ManifestCharacterController> runtime) {
    // One watcher of the wall clock and the system's zone serves the process.
    if (!timeWatcher_) timeWatcher_ = std::make_unique<SystemTimeWatcher>();
    return std::make_shared<ClockCharacter>(
        std::move(runtime), WorldClockStore(defaults_, WorldClockStore::standardKey),
        ClockCharacter::Environment{clock_, scheduler_, screens_, &SystemTimeWatcher::currentTimeZone,
                                    WorldClockFormatter::systemLocale()});
}
std::shared_ptr<ZeredoAbility>
StandardNeighbours::makeZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    // One window-activation backing serves the process; it keeps no state.
    static X11WindowActivation windows;
    // The now-playing service is passed as a factory, so none is made here.
    ZeredoAbility::Environment environment{clock_,
                                           scheduler_,
                                           screens_,
                                           [&motion = reduceMotion_] { return motion.isOn(); },
                                           [] { return std::make_unique<NowPlayingService>(); },
                                           &windows,
                                           [] {
                                               // No value means nothing stands in the way; a text
                                               // is the reason to give. The bus is tested at each
                                               // call, so the answer can change while the program
                                               // runs.
                                               return SessionBus::present()
                                                          ? std::nullopt
                                                          : std::optional<std::string>(ZeredoAbility::noSessionBusText);
                                           }};
    return std::make_shared<ZeredoAbility>(std::move(runtime), std::move(environment));
}
std::shared_ptr<DodiAbility> StandardNeighbours::makeDodiAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    // Has to come before the environment below, which reads both shared slots at once.
    ensureMeterServices();
    return DodiAbility::make(std::move(runtime),
                             DodiAbility::Environment{scheduler_, clock_,
                                                      [&motion = reduceMotion_] { return motion.isOn(); },
                                                      DodiUsageService::shared(), DodiAgentService::shared()});
}
std::shared_ptr<DevWatchController>
StandardNeighbours::makeDevWatchController(std::weak_ptr<ManifestCharacterController> runtime) {
    // One probe serves the controller, the list of running applications and their environment
    // alike.
    auto probe = std::make_shared<SystemDevWatchProbe>();
    const std::string home = QDir::homePath().toStdString();
    // Null when the variable is unset. A string cannot be made from a null pointer, so the
    // container engine below gets an empty text instead.
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    return std::make_shared<DevWatchController>(
        std::move(runtime),
        DevWatchController::Environment{
            clock_, scheduler_, screens_, defaults_, probe, std::make_shared<X11RunningApps>(probe),
            std::make_shared<DevWatchPowerAssertions>(), std::make_shared<QtDevWatchNetwork>(),
            [&motion = reduceMotion_] { return motion.isOn(); },
            [this](const std::string& url, std::function<void(bool)> done) {
                workspace_.openURL(url, std::move(done));
            },
            home, nullptr, nullptr, nullptr,
            std::make_shared<SystemDevWatchContainerEngine>(home, runtimeFolder ? runtimeFolder : "")});
}
std::shared_ptr<VerivuController>
StandardNeighbours::makeVerivuController(std::weak_ptr<ManifestCharacterController> runtime) {
    VerivuController::Environment environment{
        clock_, scheduler_, screens_, NotificationCenter::standard(), applicationSupport_, [&motion = reduceMotion_] {
            return motion.isOn();
        }};
    return std::make_shared<VerivuController>(std::move(runtime), std::move(environment));
}
std::shared_ptr<SnakeAbility> StandardNeighbours::makeSnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) {
    // Both watchers are kept here because the ability gets only references to them; a second
    // ability reuses the same pair.
    if (!activeWindows_) activeWindows_ = std::make_unique<X11ActiveWindows>();
    if (!applicationActivity_) applicationActivity_ = std::make_unique<QtApplicationActivity>();
    return std::make_shared<SnakeAbility>(
        std::move(runtime), SnakeAbility::Environment{defaults_, NotificationCenter::standard(), scheduler_, clock_,
                                                      screens_, *activeWindows_, *applicationActivity_,
                                                      [&motion = reduceMotion_] { return motion.isOn(); },
                                                      static_cast<std::int64_t>(::getpid())});
}
// An id the catalogue does not know still gets a placeholder, with the id as its name and, unless
// it is the breathing guide's, no picture.
std::unique_ptr<RestingPlaceholder> StandardNeighbours::makeRestingPlaceholder(const std::string& characterID) {
    const auto character = characters_.find(characterID);
    // The breathing guide rests with its eyes open; every other character as its menus show it.
    std::optional<std::filesystem::path> picture;
    // Tested first, so the guide's own picture wins even when the catalogue has a preview for it.
    if (characterID == CharacterID::breathingGuide) {
        picture = resources_ / "vida-breathing-eyes-open.png";
    } else if (character && character->preview) {
        picture = *character->preview;
    }
    // Most characters never rest: the picture and the panel wait for the first rest.
    return std::make_unique<DeferredRestingPlaceholder>(
        [picture, usesCanvas = characterID != CharacterID::personalIntern,
         name = character ? character->name : characterID]() -> std::unique_ptr<RestingPlaceholder> {
            // Runs at the first rest, long after the function above has returned, which is why the
            // picture, the flag and the name are captured as copies. The canvas flag is false for
            // the personal intern alone.
            return std::make_unique<QtRestingPlaceholder>(RestingArt::load(picture), usesCanvas, name);
        });
}

} // namespace quillabode
