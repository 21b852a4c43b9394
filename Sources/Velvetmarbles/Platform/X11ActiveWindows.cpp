/*
 * Reads the active window from properties on the X root window, asks the window manager to change
 * it, and tells observers when it or the desktop changes. The constructor opens a private
 * connection, selects property events on the root and gives the socket to a Qt notifier, which
 * runs readEvents() from the event loop. Queries block for a round trip on the same connection. x_
 * is the shared state: null when setup fails and null again once the display is lost, so code that
 * talks to the server tests it first.
 */
#include "Platform/X11ActiveWindows.hpp"

#include "Foundation/Logger.hpp"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quillabode {

struct X11ActiveWindows::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t processID = XCB_ATOM_NONE;
    /// The desktop last seen: window managers write the property again without switching.
    std::optional<std::uint32_t> desktop;

    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
    xcb_atom_t atom(const char* name) const {
        // With only_if_exists 0 the server creates an unknown atom, so NONE here means the request
        // failed, not that the window manager lacks the feature.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    /// The first 32-bit value of a window's property of the given type; none when absent.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
        std::optional<std::uint32_t> value;
        // An absent property still gets a reply, with format 0 and no bytes, so a non-null reply
        // alone does not make the cast below valid.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
};

X11ActiveWindows::X11ActiveWindows() {
    if (!std::getenv("DISPLAY")) return;
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails; returning here lets x disconnect it and
    // leaves x_ null.
    if (xcb_connection_has_error(x->connection)) {
        Log::error("The snake cannot watch the active window: no connection to the X display");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    // The iterator starts at screen 0 and rem counts down: for screen 1 of 2, one step takes rem
    // from 2 to 1. A rem of 0 means there is no such screen.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) return;
    x->root = screens.data->root;
    x->activeWindow = x->atom("_NET_ACTIVE_WINDOW");
    x->currentDesktop = x->atom("_NET_CURRENT_DESKTOP");
    x->processID = x->atom("_NET_WM_PID");
    x->desktop = x->cardinal(x->root, x->currentDesktop, XCB_ATOM_CARDINAL);
    // This connection's own interest in the root window; the toolkit's connection keeps its own.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->connection, x->root, XCB_CW_EVENT_MASK, &mask);
    // The event loop waits on the socket, so the event selection must leave xcb's output buffer
    // now or no change would be reported.
    xcb_flush(x->connection);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    x_ = std::move(x);
}

// Defined here because unique_ptr needs the complete Connection type, which the header only
// declares.
X11ActiveWindows::~X11ActiveWindows() = default;

bool X11ActiveWindows::available() const {
    // Tests that the property exists, not that a window is active: a value of 0 still counts as
    // available, while active() returns none for it.
    return x_ && x_->activeWindow != XCB_ATOM_NONE && x_->cardinal(x_->root, x_->activeWindow, XCB_ATOM_WINDOW);
}

std::optional<ActiveWindow> X11ActiveWindows::active() const {
    if (!x_) return std::nullopt;
    const auto window = x_->cardinal(x_->root, x_->activeWindow, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
    // A window without a process ID is still returned, with 0, which alive() takes as "unknown"
    // and then judges by the window alone.
    const auto process = x_->cardinal(*window, x_->processID, XCB_ATOM_CARDINAL);
    return ActiveWindow{*window, process ? static_cast<std::int64_t>(*process) : 0};
}

bool X11ActiveWindows::alive(const ActiveWindow& window) const {
    if (!x_ || window.window == XCB_WINDOW_NONE) return false;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        x_->connection, xcb_get_window_attributes(x_->connection, window.window), nullptr);
    const bool exists = attributes != nullptr;
    std::free(attributes);
    if (!exists) return false;
    if (window.processID <= 0) return true;
    // A process we may not signal (EPERM) still runs.
    return ::kill(static_cast<pid_t>(window.processID), 0) == 0 || errno == EPERM;
}

void X11ActiveWindows::activate(const ActiveWindow& window) {
    if (!x_) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.window;
    message.type = x_->activeWindow;
    // Source 2: a request on the user's behalf, which window managers do not treat as focus stealing.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    // Sent to the root with the substructure masks, the message reaches the window manager, which
    // decides whether to act on it.
    xcb_send_event(x_->connection, 0, x_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x_->connection);
}

int X11ActiveWindows::observe(Change change, std::function<void()> handler) {
    const int id = nextID_++;
    observers_.emplace(id, std::make_pair(change, std::move(handler)));
    return id;
}

void X11ActiveWindows::removeObserver(int id) { observers_.erase(id); }

void X11ActiveWindows::readEvents() {
    if (!x_) return;
    // The flags merge a burst of events, so each kind is notified at most once per call.
    bool activeChanged = false;
    bool desktopChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        // The top bit marks events sent by another client; masking it leaves the event code.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == x_->root && property->atom == x_->activeWindow) activeChanged = true;
            if (property->window == x_->root && property->atom == x_->currentDesktop) desktopChanged = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(x_->connection)) {
        Log::error("The snake lost its connection to the X display; the active window is no longer watched");
        // The notifier must stop before reset() closes the descriptor it watches.
        notifier_->setEnabled(false);
        x_.reset();
        return;
    }
    if (desktopChanged) {
        const auto desktop = x_->cardinal(x_->root, x_->currentDesktop, XCB_ATOM_CARDINAL);
        // Desktop 0 rewritten as 0 is dropped; 0 to 1 is reported and becomes the new baseline.
        desktopChanged = desktop != x_->desktop;
        x_->desktop = desktop;
    }
    if (desktopChanged) notify(Change::desktop);
    if (activeChanged) notify(Change::activeWindow);
}

void X11ActiveWindows::notify(Change change) {
    // A handler may remove observers: walk a copy.
    auto observers = observers_;
    // The copy keeps the iteration valid, and the count() test skips an observer that an earlier
    // handler has just removed. One added meanwhile waits for the next change.
    for (auto& [id, entry] : observers)
        if (entry.first == change && observers_.count(id)) entry.second();
}

} // namespace quillabode
