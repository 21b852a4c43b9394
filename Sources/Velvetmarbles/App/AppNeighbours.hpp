#pragma once

#include <memory>
#include <string>

namespace quillabode {

class AppUpdater;
class ControlBubble;
class ControlSystem;
class InstallMover;
class InterfaceAudio;
class InternRuntime;
class LaunchMoment;
class LibraryWindowController;
class ManifestCharacterController;
class OnboardingController;
class PixelSpriteView;
class RestingPlaceholder;
class SettingsStore;
class PanelWindow;
class VidaController;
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
    /// The runtime of a character drawn from a pack.
    virtual std::shared_ptr<ManifestCharacterController> makePackController(const std::string& characterID) = 0;
    /// What stands in for a character that the configuration switched off.
    virtual std::unique_ptr<RestingPlaceholder> makeRestingPlaceholder(const std::string& characterID) = 0;
};

} // namespace quillabode
