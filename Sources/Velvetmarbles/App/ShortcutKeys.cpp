/*
 * Registers the global shortcuts and turns their presses into actions: one combination shows and
 * hides the characters, another opens the ledger's quick add. registerAtLaunch() installs the
 * press handler and the settings callback, then registers the stored combination; changeShortcut()
 * later swaps it for a newly recorded one. updateCaptureKey() holds the quick-add key only while
 * the ledger is enabled and on a visible desktop. Both keys arrive at pressed(), which tells them
 * apart by identity, and release() undoes the handler and the show/hide registration.
 */
#include "App/ShortcutKeys.hpp"

#include "App/AppEnvironment.hpp"
#include "Characters/Companion.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/CharacterHost.hpp"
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

ShortcutKeys::ShortcutKeys(Context context) : ctx_(std::move(context)), lifetime_(this) {}

// Ending the lifetime silences the handler and settings callback, which other objects still hold.
// Unregistering the show/hide key is left to release().
ShortcutKeys::~ShortcutKeys() { lifetime_.end(); }

void ShortcutKeys::registerAtLaunch() {
    auto& hotKeys = ctx_.env.hotKeys;
    // The handler goes in before the key is registered, so a press has somewhere to go. release()
    // clears the flag, which lets a later launch call install it again.
    if (!handlerSet_) {
        hotKeys.setPressedHandler(
            lifetime_.weakly([](ShortcutKeys& self, HotKeyIdentity identity) { self.pressed(identity); }));
        handlerSet_ = true;
    }
    // The returned bool carries the verdict on the recorded combination back to the settings.
    ctx_.settingsModel().onShortcut =
        lifetime_.weakly([](ShortcutKeys& self, std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
            return self.changeShortcut(key, modifiers, label);
        });
    ctx_.settingsModel().shortcutScope = hotKeys.limitation();
    const DesktopShortcut shortcut = DesktopShortcut::load(ctx_.env.defaults);
    showHide_ = hotKeys.registerHotKey(shortcut.key, shortcut.modifiers, showHideIdentity);
    if (showHide_) return;
    // The application runs without the shortcut until the user records one that is free.
    ctx_.settingsModel().shortcutError = std::string(launchRefusal);
    if (!hotKeys.isAvailable())
        Log::error("Global shortcuts are not available on this desktop; the tray menu shows and hides the characters.");
}

bool ShortcutKeys::changeShortcut(std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
    if (!DesktopShortcut::make(key, modifiers, label)) return false;
    auto& defaults = ctx_.env.defaults;
    const DesktopShortcut stored = DesktopShortcut::load(defaults);
    // With the same keys already held, only the label can differ, so nothing is registered again.
    // The showHide_ test matters after a refusal at launch: recording the same combination then
    // has to go on to a real registration.
    if (key == stored.key && modifiers == stored.modifiers && showHide_) {
        defaults.setString(DesktopShortcut::labelKey, label);
        ctx_.settingsModel().shortcutLabel = label;
        ctx_.refreshMenu();
        return true;
    }
    // The new combination first: when it is refused, the old one keeps working and nothing is stored.
    const auto registered = ctx_.env.hotKeys.registerHotKey(key, modifiers, showHideIdentity);
    if (!registered) return false;
    // Until this call both combinations are registered under one identity, and pressing either
    // toggles the characters.
    if (showHide_) ctx_.env.hotKeys.unregisterHotKey(*showHide_);
    showHide_ = registered;
    DesktopShortcut::store(defaults, key, modifiers, label);
    ctx_.settingsModel().shortcutLabel = label;
    ctx_.refreshMenu();
    return true;
}

// Onboarding is offered the press first, whatever its identity, and a press it takes goes no
// further.
void ShortcutKeys::pressed(HotKeyIdentity identity) {
    if (ctx_.onboarding.hotKeyPressed(identity)) return;
    // Keys of another signature are not ours to handle.
    if (identity.signature != signature) return;
    // Every id under this signature other than 2 toggles visibility, so a third key would need its
    // own case before this one.
    if (identity.id != quickAddIdentity.id) {
        ctx_.toggleVisible();
        return;
    }
    // The quick-add key may still be registered for a moment after the ledger left the desktop.
    const std::string id(ledger);
    const auto* host = ctx_.host();
    if (!host || !host->onScreen().contains(id) || !ctx_.env.characters.contains(id)) return;
    ctx_.present(id);
}

// Has to run after a change to the host's visibility, its characters or the ledger's enabled
// state; repeated calls with nothing changed do nothing. A refused registration leaves captureKey_
// empty, so the next call that still wants the key tries again.
void ShortcutKeys::updateCaptureKey() {
    const std::string id(ledger);
    const auto* host = ctx_.host();
    const bool wanted =
        host && host->isVisible() && host->onScreen().contains(id) && ctx_.control.config().isEnabled(id);
    if (wanted == captureKey_.has_value()) return;
    if (!wanted) {
        // The availability flag keeps the answer of the last attempt.
        ctx_.env.hotKeys.unregisterHotKey(*captureKey_);
        captureKey_.reset();
        return;
    }
    captureKey_ = ctx_.env.hotKeys.registerHotKey(quickAddKey, quickAddModifiers, quickAddIdentity);
    ctx_.env.defaults.setBool(quickAddAvailableKey, captureKey_.has_value());
}

void ShortcutKeys::release() {
    // The quick-add key ends with the process.
    if (showHide_) ctx_.env.hotKeys.unregisterHotKey(*showHide_);
    // Emptying the optional keeps a second release() from unregistering the same key twice.
    showHide_.reset();
    if (handlerSet_) ctx_.env.hotKeys.setPressedHandler(nullptr);
    handlerSet_ = false;
}

} // namespace quillabode
