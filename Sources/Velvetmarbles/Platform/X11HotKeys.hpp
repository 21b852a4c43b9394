#pragma once

#include "Platform/CarbonKeys.hpp"
#include "Platform/HotKeys.hpp"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace quillabode {

/// Global hot keys on X11: a passive key grab on the root window for each combination, in the four
/// variants with and without Caps Lock and Num Lock, so the key works whatever lock is on. Grabs are
/// checked at once, so a combination that another client holds is refused synchronously; presses
/// arrive through the application's native event filter.
class X11HotKeys final : public HotKeys, private QAbstractNativeEventFilter {
public:
    /// The backing on the application's own X connection; nullptr when it does not run on X11.
    static std::unique_ptr<X11HotKeys> create();

    /// Under a Wayland session's Xwayland the compositor hands keys to an X11 client only while one of
    /// its windows has the focus, so a grab there is not global.
    static constexpr const char* xwaylandLimitation =
        "In this Wayland session the key works only while a Quillabode window has the focus.";

    X11HotKeys(xcb_connection_t* connection, xcb_window_t root, bool throughXwayland = false);
    ~X11HotKeys() override;

    std::optional<HotKeyRegistration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                     HotKeyIdentity identity) override;
    void unregisterHotKey(HotKeyRegistration registration) override;
    bool isAvailable() const override { return true; }
    std::optional<std::string> limitation() const override;

    /// The server's current keyboard mapping and the modifier bit of Num Lock.
    static std::optional<X11KeyboardMap> keyboardMap(xcb_connection_t* connection);
    static std::uint16_t numLockMask(xcb_connection_t* connection, const X11KeyboardMap& map);

private:
    struct Grab {
        HotKeyRegistration registration;
        HotKeyIdentity identity;
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::uint16_t numLock = 0;
        std::vector<std::uint16_t> variants;
        bool down = false;
        xcb_timestamp_t releasedAt = 0;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    bool throughXwayland_;
    std::vector<Grab> grabs_;
    std::uint64_t nextToken_ = 1;
    /// Context of queued press deliveries; they die with it.
    QObject context_;
};

} // namespace quillabode
