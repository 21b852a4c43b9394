#pragma once

#include "App/AppNeighbours.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quillabode {

class CharacterCatalog;
class CustomerInternViewModel;
class ActiveWindows;
class ApplicationActivity;
class Clock;
class HotKeys;
class Pointer;
class ModuleAudioOutput;
class ReduceMotion;
class Scheduler;
class SystemTimeWatcher;
class Screens;
class InternSettingsModel;
class VidaSettingsModel;
class Workspace;

/// The application's own neighbours. Where a subsystem is still to come, a stand-in does the least
/// the controller needs of it: it keeps its state, shows nothing and answers "nothing happened".
/// Each make function is the one place to put the real object when its subsystem arrives.
class StandardNeighbours final : public AppNeighbours {
public:
    StandardNeighbours(Scheduler& scheduler, const Clock& clock, Workspace& workspace, SettingsStore& defaults,
                       const CharacterCatalog& characters, std::vector<std::string> arguments,
                       std::filesystem::path resources, ReduceMotion& reduceMotion, const Screens& screens,
                       const Pointer& pointer, std::filesystem::path applicationSupport);
    ~StandardNeighbours() override;
    /// The global hot keys through which the tutorial takes Escape for as long as it runs.
    void useHotKeys(HotKeys& hotKeys) { hotKeys_ = &hotKeys; }
    /// Test programs: the configuration service to use in place of the one over the network, or the
    /// raw configuration key that verifies the documents they sign themselves.
    std::function<std::unique_ptr<ControlSystem>()> controlSystemOverride;
    std::optional<std::string> configKeyOverride;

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
    std::shared_ptr<ClockCharacter> makeClockCharacter(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<ZeredoAbility> makeZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<DodiAbility> makeDodiAbility(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<DevWatchController>
    makeDevWatchController(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<VerivuController> makeVerivuController(std::weak_ptr<ManifestCharacterController> runtime) override;
    std::shared_ptr<SnakeAbility> makeSnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) override;

private:
    /// Makes the meter's usage and agent services once and installs them as the shared ones.
    void ensureMeterServices();
    /// The characters' own settings pages by character id, each made when the window first shows it.
    std::map<std::string, std::function<QWidget*()>> characterForms();
    QWidget* makeLedgerForm();
    QWidget* makeAssistantForm();
    /// None until the breathing guide is made.
    QWidget* makeVidaForm();
    /// None until the personal intern is made.
    QWidget* makeInternForm();
    QWidget* makeSnakeForm();
    static QWidget* makeMeterForm();
    QWidget* makeClockForm();

    Scheduler& scheduler_;
    const Clock& clock_;
    Workspace& workspace_;
    SettingsStore& defaults_;
    const CharacterCatalog& characters_;
    std::vector<std::string> arguments_;
    std::filesystem::path resources_;
    HotKeys* hotKeys_ = nullptr;
    ReduceMotion& reduceMotion_;
    std::unique_ptr<SystemTimeWatcher> timeWatcher_;
    /// The calendar assistant's one model, shared by its bubble and its settings pane.
    CustomerInternViewModel& assistant();
    std::shared_ptr<CustomerInternViewModel> assistant_;
    /// Made with the snake's game, which alone asks for them.
    std::unique_ptr<ActiveWindows> activeWindows_;
    std::unique_ptr<ApplicationActivity> applicationActivity_;
    const Screens& screens_;
    const Pointer& pointer_;
    std::filesystem::path applicationSupport_;
    /// The interface sounds' device; outlives the player made on it.
    std::unique_ptr<ModuleAudioOutput> audioOutput_;
    /// Vida's settings page edits her preferences through this model, which her controller keeps current.
    std::shared_ptr<VidaSettingsModel> vidaSettings_;
    std::shared_ptr<InternSettingsModel> internSettings_;
};

} // namespace quillabode
