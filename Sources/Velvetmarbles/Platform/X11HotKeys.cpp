/*
 * Provides global hot keys, choosing a backing on first use and implementing the X11 one with
 * passive key grabs. DeferredHotKeys forwards calls to the backing, which comes from the desktop
 * portal, X11 or an unavailable stub, in that order. In the X11 backing, registerHotKey() turns a
 * key code into a keycode and modifier mask, grabs it on the root window and records it in grabs_.
 * Key events then pass through nativeEventFilter(), which matches them against grabs_ and queues
 * one delivery per press. Ungrabbing uses the same records, so they must list exactly what the
 * server granted.
 */
#include "Platform/X11HotKeys.hpp"

#include "Foundation/Logger.hpp"
#include "Platform/PortalHotKeys.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

namespace quillabode {

namespace {

constexpr std::uint16_t lockMask = XCB_MOD_MASK_LOCK;
/// Shift, Lock, Control and Mod1...Mod5; the rest of a key event's state are mouse buttons.
constexpr std::uint16_t keyboardModifiers = 0xFF;

/// A reply or error that xcb allocated for us.
template <typename T> struct Freed {
    // Each instance frees its pointer, so build it in place and don't copy it: two copies would
    // free the same reply.
    T* pointer;
    ~Freed() { std::free(pointer); }
    T* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

} // namespace

std::unique_ptr<X11HotKeys> X11HotKeys::create() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Before the application object exists there is no connection to borrow, so creation must come
    // after it.
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem == 0) return nullptr;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset. The flag does not change the grabs; it makes
    // limitation() report the focus restriction.
    return std::make_unique<X11HotKeys>(connection, screens.data->root, wayland && *wayland);
}

namespace {

std::unique_ptr<HotKeys> chooseSystemHotKeys() {
    // In a Wayland session an X11 grab sees keys only while one of our windows has the focus; the session's
    // own global shortcuts, where its portal has them, work everywhere.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        if (auto portal = PortalHotKeys::create(QDBusConnection::sessionBus())) {
            // The static initialiser runs once per process, so the message isn't repeated if
            // another backing is chosen later.
            static const bool said = (Log::info("Global shortcuts come from the desktop portal."), true);
            (void)said;
            return portal;
        }
    }
    if (auto x11 = X11HotKeys::create()) return x11;
    return std::make_unique<UnavailableHotKeys>();
}

} // namespace

std::optional<HotKeyRegistration> DeferredHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                  HotKeyIdentity identity) {
    return backing().registerHotKey(keyCode, modifiers, identity);
}

void DeferredHotKeys::unregisterHotKey(HotKeyRegistration registration) {
    // Nothing was registered before there was a backing.
    if (backing_) backing_->unregisterHotKey(registration);
}

// Even this query creates the backing, since the answer depends on which one is chosen.
bool DeferredHotKeys::isAvailable() const { return backing().isAvailable(); }

std::optional<std::string> DeferredHotKeys::limitation() const { return backing().limitation(); }

HotKeys& DeferredHotKeys::backing() const {
    if (!backing_) {
        // A missing factory and one that returns null both end with the stub, so the reference
        // returned below is valid.
        backing_ = make_ ? make_() : nullptr;
        if (!backing_) backing_ = std::make_unique<UnavailableHotKeys>();
        // The handler is installed before the caller can register anything, so no press arrives
        // without a receiver.
        backing_->setPressedHandler([this](HotKeyIdentity identity) { deliverPressed(identity); });
    }
    return *backing_;
}

std::unique_ptr<HotKeys> makeSystemHotKeys() { return std::make_unique<DeferredHotKeys>(&chooseSystemHotKeys); }

X11HotKeys::X11HotKeys(xcb_connection_t* connection, xcb_window_t root, bool throughXwayland)
    : connection_(connection), root_(root), throughXwayland_(throughXwayland) {
    // The filter sees the application's native events from here on; the application object must
    // already exist.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    // The connection belongs to the application object; after it is gone there is nothing to release.
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : grabs_)
        ungrab(grab);
    xcb_flush(connection_);
}

std::optional<std::string> X11HotKeys::limitation() const {
    if (!throughXwayland_) return std::nullopt;
    return std::string(xwaylandLimitation);
}

std::optional<X11KeyboardMap> X11HotKeys::keyboardMap(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Keycodes lie between 8 and 255, so the largest count is 255 - 8 + 1 = 248, which fits in
    // eight bits.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const Freed<xcb_get_keyboard_mapping_reply_t> reply{xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr)};
    if (!reply) return std::nullopt;
    X11KeyboardMap map;
    map.minKeycode = setup->min_keycode;
    map.keysymsPerKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.pointer);
    // The keysyms form one flat table with keysymsPerKeycode entries for each keycode, starting at
    // minKeycode.
    map.keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply.pointer));
    return map;
}

std::uint16_t X11HotKeys::numLockMask(xcb_connection_t* connection, const X11KeyboardMap& map) {
    const Freed<xcb_get_modifier_mapping_reply_t> reply{
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr)};
    // With 0, registration grabs just the plain and Caps Lock variants.
    if (!reply) return 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.pointer);
    const std::vector<std::uint8_t> table(keycodes, keycodes + xcb_get_modifier_mapping_keycodes_length(reply.pointer));
    // The qualification reaches the free function; the unqualified name would find this member,
    // which takes other arguments.
    return quillabode::numLockMask(map, table, reply->keycodes_per_modifier);
}

std::optional<HotKeyRegistration> X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                             HotKeyIdentity identity) {
    const auto keysym = CarbonKeys::keysym(keyCode);
    const auto mask = CarbonKeys::x11Modifiers(modifiers);
    if (!keysym || !mask) return std::nullopt;
    // The mapping is read afresh each time, so a layout switched since start is honoured.
    const auto map = keyboardMap(connection_);
    if (!map) return std::nullopt;
    const auto keycode = map->keycode(*keysym);
    if (!keycode) return std::nullopt;
    // X lets one client grab the same combination twice without an error, and releasing either
    // registration would then drop the grab for both, so duplicates are refused here.
    for (const Grab& grab : grabs_)
        if (grab.keycode == *keycode && grab.modifiers == *mask) return std::nullopt;

    Grab grab;
    grab.registration = HotKeyRegistration{nextToken_++};
    grab.identity = identity;
    grab.keycode = *keycode;
    grab.modifiers = *mask;
    grab.numLock = numLockMask(connection_, *map);
    // A grab matches the exact modifier state. For Control (4) with Num Lock on 16 and Caps Lock
    // on 2, the four grabs are 4, 6, 20 and 22.
    std::vector<std::uint16_t> variants = {0, lockMask};
    if (grab.numLock != 0)
        variants.insert(variants.end(), {grab.numLock, static_cast<std::uint16_t>(grab.numLock | lockMask)});

    // Send every grab first, then collect the answers: one round trip, and BadAccess comes back here
    // instead of later as an asynchronous error.
    std::vector<xcb_void_cookie_t> cookies;
    // Asynchronous modes keep the keyboard and pointer from freezing while the grabbed key is
    // down.
    for (const std::uint16_t variant : variants) {
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_,
                                               static_cast<std::uint16_t>(grab.modifiers | variant), grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // Only granted variants are recorded, so a rollback does not release combinations this
        // call never obtained.
        const Freed<xcb_generic_error_t> error{xcb_request_check(connection_, cookies[i])};
        if (error)
            refused = true;
        else
            grab.variants.push_back(variants[i]);
    }
    if (refused) {
        // Keep nothing of a partial grab.
        ungrab(grab);
        xcb_flush(connection_);
        return std::nullopt;
    }
    grabs_.push_back(grab);
    return grab.registration;
}

void X11HotKeys::unregisterHotKey(HotKeyRegistration registration) {
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
        if (it->registration != registration) continue;
        ungrab(*it);
        // ungrab() just queues requests; each caller flushes once after its last one.
        xcb_flush(connection_);
        grabs_.erase(it);
        // erase() has invalidated the iterator, so the loop must end here. An unknown registration
        // changes nothing.
        return;
    }
}

void X11HotKeys::ungrab(const Grab& grab) {
    for (const std::uint16_t variant : grab.variants)
        xcb_ungrab_key(connection_, grab.keycode, root_, static_cast<std::uint16_t>(grab.modifiers | variant));
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);

    // Several grabs may share a keycode with different modifiers, so a mismatch moves on to the
    // next one instead of ending the search.
    for (Grab& grab : grabs_) {
        if (grab.keycode != key->detail) continue;
        if (type == XCB_KEY_RELEASE) {
            // A release is matched by keycode and the down flag, not by modifiers, because the
            // user may let go of Control before the key.
            if (!grab.down) continue;
            grab.down = false;
            grab.releasedAt = key->time;
            return true;
        }
        // Our own windows see ordinary presses of this key too: only the exact combination counts.
        const std::uint16_t held = key->state & keyboardModifiers & ~(lockMask | grab.numLock);
        // With Control and Num Lock held the state is 20; removing the lock bits leaves 4, which
        // equals the registered mask. An extra Shift would leave 5 and not match.
        if (held != grab.modifiers) continue;
        // A held key repeats as press events (or as release-press pairs with one timestamp): once per press.
        const bool repeat = grab.down || (grab.releasedAt != 0 && key->time == grab.releasedAt);
        // Set on repeats too: for a press at 1000, a release at 1500 and a press at 1500, the
        // second press is a repeat, yet its own release must still be recorded.
        grab.down = true;
        if (!repeat) {
            // Delivery is queued, so a handler that registers or unregisters keys can't change
            // grabs_ during this loop. The identity is copied because the grab may be gone by
            // then.
            const HotKeyIdentity identity = grab.identity;
            QMetaObject::invokeMethod(
                &context_, [this, identity] { deliverPressed(identity); }, Qt::QueuedConnection);
        }
        // Returning true consumes the event, repeats included, so the toolkit does not also handle
        // it as typing.
        return true;
    }
    return false;
}

} // namespace quillabode
