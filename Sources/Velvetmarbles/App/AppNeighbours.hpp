#pragma once

#include <memory>
#include <string>

namespace quillabode {

class AppUpdater;
class ClockCharacter;
class CustomerInternAbility;
class DevWatchController;
class DodiAbility;
class ControlBubble;
class ControlSystem;
class InstallMover;
class InterfaceAudio;
class InternRuntime;
class LaunchMoment;
class LibraryWindowController;
class ManifestCharacterAbility;
class ManifestCharacterController;
class OnboardingController;
class PixelSpriteView;
class RestingPlaceholder;
class SnakeAbility;
class SettingsStore;
class PanelWindow;
class VerivuController;
class VidaController;
class ZeredoAbility;
class ZozedFocusMode;

/// Makes the long-lived objects of the other subsystems that the application controller owns.
/// The application's own factory is StandardNeighbours; tests give recording fakes or the real
/// objects over fakes.
class AppNeighbours {
public:
    virtual ~AppNeighbours() = default;

    virtual std::unique_ptr<InterfaceAudio> makeInterfaceAudio(SettingsStore& defaults) = 0;
    virtual std::unique_ptr<PanelWindow> makeSpritePanel() = 0;
    virtual std::unique_ptr<PixelSpriteView> makeSpriteView() = 0;
    virtual std::unique_ptr<ControlSystem> makeControlSystem() = 0;
    virtual std::unique_ptr<ControlBubble> makeControlBubble() = 0;
    virtual std::unique_ptr<LaunchMoment> makeLaunchMoment() = 0;
    virtual std::unique_ptr<AppUpdater> makeUpdater() = 0;
    virtual std::unique_ptr<OnboardingController> makeOnboarding() = 0;
    virtual std::unique_ptr<InstallMover> makeInstallMover() = 0;
    virtual std::unique_ptr<ZozedFocusMode> makeFocusMode() = 0;
    virtual std::unique_ptr<VidaController> makeVida() = 0;
    /// Only called when the build includes the personal intern.
    virtual std::unique_ptr<InternRuntime> makeIntern() = 0;
    /// The settings window controller, made on first use.
    virtual std::unique_ptr<LibraryWindowController> makeLibrary(ControlSystem& control) = 0;
    /// The runtime of a character drawn from a pack; none for an id without a pack.
    virtual std::shared_ptr<ManifestCharacterController> makePackController(const std::string& characterID) = 0;

    /// The ability that the pack id names, made by the factory below for that id; none for any other id: that
    /// pack runs on its manifest's behaviours alone. A new character's ability is one more factory here and
    /// one more line in this function.
    std::shared_ptr<ManifestCharacterAbility> makeAbility(const std::string& characterID,
                                                          std::weak_ptr<ManifestCharacterController> runtime);

    // The abilities that pack ids name, each made with the pack character's controller, which it keeps weakly.
    virtual std::shared_ptr<CustomerInternAbility>
    makeCustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    /// Over the standard preferences, keeping its state under "clock.worldClocks.v1".
    virtual std::shared_ptr<ClockCharacter> makeClockCharacter(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    virtual std::shared_ptr<ZeredoAbility> makeZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    virtual std::shared_ptr<DodiAbility> makeDodiAbility(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    virtual std::shared_ptr<DevWatchController>
    makeDevWatchController(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    /// With no store of its own: the default ledger file.
    virtual std::shared_ptr<VerivuController>
    makeVerivuController(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    virtual std::shared_ptr<SnakeAbility> makeSnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) = 0;
    /// What stands in for a character that the configuration switched off.
    virtual std::unique_ptr<RestingPlaceholder> makeRestingPlaceholder(const std::string& characterID) = 0;
};

} // namespace quillabode
