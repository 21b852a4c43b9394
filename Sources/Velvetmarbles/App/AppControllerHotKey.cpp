// The global hot keys: the show/hide shortcut, registered from launch to quit, and the ledger's
// quick-add key, registered while the ledger is on the visible desktop.
#include "App/AppController.hpp"

#include "App/QuickActions.hpp"
#include "Characters/Companion.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/SettingsModel.hpp"

namespace quillabode {

namespace {

constexpr std::uint32_t signature = fourCharacterCode("ZUVU");
constexpr HotKeyIdentity showHideIdentity{signature, 1};
constexpr HotKeyIdentity quickAddIdentity{signature, 2};
/// Control-Option-N.
constexpr std::uint32_t quickAddKey = CarbonKeyCodes::n;
constexpr std::uint32_t quickAddModifiers = CarbonModifiers::controlKey | CarbonModifiers::optionKey;
constexpr std::string_view quickAddAvailableKey = "dedazud.verivu.captureShortcutOK";
constexpr std::string_view ledger = CharacterID::ledger;
constexpr std::string_view launchRefusal = "Shortcut unavailable. Record another.";

} // namespace

void AppController::registerHotKey() {
    if (!hotKeyHandler_) {
        env_.hotKeys.setPressedHandler(
            weakly([](AppController& self, HotKeyIdentity identity) { self.hotKeyPressed(identity); }));
        hotKeyHandler_ = true;
    }
    settingsModel().onShortcut =
        weakly([](AppController& self, std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
            return self.changeShortcut(key, modifiers, label);
        });
    const DesktopShortcut shortcut = DesktopShortcut::load(defaults_);
    hotKey_ = env_.hotKeys.registerHotKey(shortcut.key, shortcut.modifiers, showHideIdentity);
    if (hotKey_) return;
    // The application runs without the shortcut until the user records one that is free.
    settingsModel().shortcutError = std::string(launchRefusal);
    if (!env_.hotKeys.isAvailable())
        Log::error("Global shortcuts are not available on this desktop; the tray menu shows and hides the characters.");
}

bool AppController::changeShortcut(std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
    if (!DesktopShortcut::make(key, modifiers, label)) return false;
    const DesktopShortcut stored = DesktopShortcut::load(defaults_);
    if (key == stored.key && modifiers == stored.modifiers && hotKey_) {
        defaults_.setString(DesktopShortcut::labelKey, label);
        settingsModel().shortcutLabel = label;
        refreshMenu();
        return true;
    }
    // The new combination first: when it is refused, the old one keeps working and nothing is stored.
    const auto registered = env_.hotKeys.registerHotKey(key, modifiers, showHideIdentity);
    if (!registered) return false;
    if (hotKey_) env_.hotKeys.unregisterHotKey(*hotKey_);
    hotKey_ = registered;
    DesktopShortcut::store(defaults_, key, modifiers, label);
    settingsModel().shortcutLabel = label;
    refreshMenu();
    return true;
}

void AppController::hotKeyPressed(HotKeyIdentity identity) {
    if (onboarding_->hotKeyPressed(identity)) return;
    // Keys of another signature are not ours to handle.
    if (identity.signature != signature) return;
    if (identity.id != quickAddIdentity.id) {
        toggleVisible();
        return;
    }
    // The quick-add key may still be registered for a moment after the ledger left the desktop.
    const std::string id(ledger);
    if (!host_ || !host_->onScreen().contains(id) || !env_.characters.contains(id)) return;
    focus(id);
    host_->setVisible(true);
    quickActions_->present(true);
}

void AppController::updateCaptureHotKey() {
    const std::string id(ledger);
    const bool wanted =
        host_ && host_->isVisible() && host_->onScreen().contains(id) && control_->config().isEnabled(id);
    if (wanted == captureHotKey_.has_value()) return;
    if (!wanted) {
        // The availability flag keeps the answer of the last attempt.
        env_.hotKeys.unregisterHotKey(*captureHotKey_);
        captureHotKey_.reset();
        return;
    }
    captureHotKey_ = env_.hotKeys.registerHotKey(quickAddKey, quickAddModifiers, quickAddIdentity);
    defaults_.setBool(quickAddAvailableKey, captureHotKey_.has_value());
}

void AppController::releaseHotKeys() {
    // The quick-add key ends with the process.
    if (hotKey_) env_.hotKeys.unregisterHotKey(*hotKey_);
    hotKey_.reset();
    if (hotKeyHandler_) env_.hotKeys.setPressedHandler(nullptr);
    hotKeyHandler_ = false;
}

} // namespace quillabode
