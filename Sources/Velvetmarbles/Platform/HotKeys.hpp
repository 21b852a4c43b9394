#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

/// Packs a four-character code, first character in the most significant byte ('ZUVU' = 0x5A555655).
constexpr std::uint32_t fourCharacterCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

/// Who a hot key belongs to: a four-character signature and a number within it.
struct HotKeyIdentity {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    bool operator==(const HotKeyIdentity&) const = default;
};

/// One registered hot key; pass it back to unregister. Two registrations may share an identity (a
/// new shortcut is registered before the old one is released).
struct HotKeyRegistration {
    std::uint64_t token = 0;
    bool operator==(const HotKeyRegistration&) const = default;
};

/// Global hot keys: delivered while any application is active. Key codes and modifier masks are the
/// stored forms (US-layout key positions 0...127 and the cmd/shift/option/control bits of
/// DesktopShortcut). Main thread only.
class HotKeys {
public:
    using PressedHandler = std::function<void(HotKeyIdentity)>;

    virtual ~HotKeys() = default;

    /// Registers the combination, answering synchronously: nullopt when it is refused (another
    /// application holds it, we already hold it, the key does not exist on this keyboard, or hot
    /// keys are not available here). A refusal leaves every earlier registration as it was.
    virtual std::optional<HotKeyRegistration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                             HotKeyIdentity identity) = 0;
    /// Releases a registration; unknown or already released registrations are ignored.
    virtual void unregisterHotKey(HotKeyRegistration registration) = 0;
    /// False where the system has no global hot keys (a non-X11 session); then every register is refused.
    virtual bool isAvailable() const = 0;
    /// What the user should know about where the keys work, when they work only in part here; none
    /// where they work everywhere.
    virtual std::optional<std::string> limitation() const { return std::nullopt; }

    /// Called on the main thread, once per press (held keys do not repeat), with the identity that
    /// was registered for the combination.
    void setPressedHandler(PressedHandler handler) { pressed_ = std::move(handler); }

protected:
    void deliverPressed(HotKeyIdentity identity) const {
        if (pressed_) pressed_(identity);
    }

private:
    PressedHandler pressed_;
};

/// Hot keys where the system has none: every registration is refused.
class UnavailableHotKeys final : public HotKeys {
public:
    std::optional<HotKeyRegistration> registerHotKey(std::uint32_t, std::uint32_t, HotKeyIdentity) override {
        return std::nullopt;
    }
    void unregisterHotKey(HotKeyRegistration) override {}
    bool isAvailable() const override { return false; }
};

/// Hot keys whose backing is chosen at their first use rather than when they are made: in a Wayland session
/// choosing asks the desktop portal, which the bus may first have to start, and the application first uses
/// its hot keys once the characters are out. Presses of the backing reach this object's handler.
class DeferredHotKeys final : public HotKeys {
public:
    using Maker = std::function<std::unique_ptr<HotKeys>()>;
    explicit DeferredHotKeys(Maker make) : make_(std::move(make)) {}

    std::optional<HotKeyRegistration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                     HotKeyIdentity identity) override;
    void unregisterHotKey(HotKeyRegistration registration) override;
    bool isAvailable() const override;
    std::optional<std::string> limitation() const override;
    /// Whether the backing has been chosen yet.
    bool chosen() const { return backing_ != nullptr; }

private:
    HotKeys& backing() const;

    Maker make_;
    mutable std::unique_ptr<HotKeys> backing_;
};

/// The system's hot keys, chosen at their first use: the desktop portal's in a Wayland session that has them,
/// the X11 backing when the application runs on X11, else UnavailableHotKeys. Create after the application
/// object, destroy before it.
std::unique_ptr<HotKeys> makeSystemHotKeys();

} // namespace quillabode
