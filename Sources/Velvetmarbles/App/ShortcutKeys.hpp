#pragma once

#include "Foundation/Weakly.hpp"
#include "Platform/HotKeys.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

struct AppEnvironment;
class CharacterHost;
class ControlSystem;
class OnboardingController;
class SettingsModel;

/// The global hot keys: the show/hide shortcut, registered from launch to quit, and the ledger's quick-add key,
/// registered while the ledger is on the visible desktop.
class ShortcutKeys {
public:
    /// What the hot keys read and ask of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        OnboardingController& onboarding;
        ControlSystem& control;
        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        /// The settings window's model, made on first use.
        std::function<SettingsModel&()> settingsModel;
        std::function<void()> refreshMenu;
        std::function<void()> toggleVisible;
        /// Brings the character forward with its quick actions.
        std::function<void(const std::string&)> present;
    };

    explicit ShortcutKeys(Context context);
    ~ShortcutKeys();
    ShortcutKeys(const ShortcutKeys&) = delete;
    ShortcutKeys& operator=(const ShortcutKeys&) = delete;

    /// Registers the stored show/hide shortcut; a refused one leaves the settings window saying so.
    void registerAtLaunch();
    /// The user recorded a new show/hide shortcut; false when it is invalid or refused.
    bool changeShortcut(std::uint32_t key, std::uint32_t modifiers, const std::string& label);
    /// Registers or releases the quick-add key as the ledger comes on or leaves the visible desktop.
    void updateCaptureKey();
    /// Releases the show/hide shortcut and the handler on the way out.
    void release();
    /// The show/hide shortcut is registered.
    bool showHideRegistered() const { return showHide_.has_value(); }
    void pressed(HotKeyIdentity identity);

private:
    /// A callback that does nothing once this object is gone.

    Context ctx_;
    std::optional<HotKeyRegistration> showHide_;
    bool handlerSet_ = false;
    std::optional<HotKeyRegistration> captureKey_;
    Lifetime<ShortcutKeys> lifetime_;
};

} // namespace quillabode
