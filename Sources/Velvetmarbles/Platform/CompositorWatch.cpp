#include "Platform/CompositorWatch.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <string>

namespace quillabode {

namespace {

// XFixes requests are sent by hand: two small requests do not warrant another library.
xcb_extension_t xfixesExtension = {"XFIXES", 0};
constexpr std::uint8_t xfixesQueryVersion = 0;
constexpr std::uint8_t xfixesSelectSelectionInput = 2;
constexpr std::uint32_t selectionEvents = 1 | 2 | 4; // owner set, owner window destroyed, owner client closed
constexpr int pollMilliseconds = 3000;

struct XfixesQueryVersionRequest {
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint32_t clientMajor;
    std::uint32_t clientMinor;
};

struct XfixesSelectSelectionInputRequest {
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint32_t window;
    std::uint32_t selection;
    std::uint32_t eventMask;
};

/// Sends one XFixes request; returns its sequence number.
template <typename Request>
unsigned int send(xcb_connection_t* connection, std::uint8_t opcode, bool hasReply, Request& request) {
    iovec parts[3]; // xcb fills the two before the request's own part
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol{1, &xfixesExtension, opcode, hasReply ? std::uint8_t{0} : std::uint8_t{1}};
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

/// The screen number of the display name ("host:0.1" → 1), 0 when it names none.
int screenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    const std::string name(display);
    const auto colon = name.rfind(':');
    const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos) return 0;
    return std::atoi(name.c_str() + dot + 1);
}

} // namespace

CompositorWatch& CompositorWatch::shared() {
    // Lives until the application ends; deleted with it, after every panel.
    static CompositorWatch* watch = new CompositorWatch;
    return *watch;
}

CompositorWatch::CompositorWatch() : QObject(QCoreApplication::instance()) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    auto* connection = x11->connection();
    connection_ = connection;

    const int number = screenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        connection_ = nullptr;
        return;
    }
    root_ = screens.data->root;
    const std::string name = "_NET_WM_CM_S" + std::to_string(number);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (atom == nullptr) {
        connection_ = nullptr;
        return;
    }
    selection_ = atom->atom;
    std::free(atom);

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xfixesExtension);
    if (xfixes != nullptr && xfixes->present) {
        // A client states its version before its first XFixes request (the toolkit may already have).
        XfixesQueryVersionRequest version{0, 0, 0, 5, 0};
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_wait_for_reply(connection, send(connection, xfixesQueryVersion, true, version), &error));
        const bool versioned = error == nullptr;
        std::free(error);
        if (versioned) {
            XfixesSelectSelectionInputRequest select{0, 0, 0, root_, selection_, selectionEvents};
            error = xcb_request_check(connection, {send(connection, xfixesSelectSelectionInput, false, select)});
            if (error == nullptr) xfixesEvent_ = xfixes->first_event; // SelectionNotify is XFixes' event 0
            std::free(error);
        }
    }
    if (xfixesEvent_ >= 0) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        poll_ = new QTimer(this);
        poll_->setInterval(pollMilliseconds);
        connect(poll_, &QTimer::timeout, this, &CompositorWatch::refresh);
        poll_->start();
    }
    compositing_ = false;
    refresh();
}

CompositorWatch::~CompositorWatch() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CompositorWatch::refresh() {
    if (connection_ == nullptr) return;
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    if (owned == compositing_) return;
    compositing_ = owned;
    emit compositingChanged(owned);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (xfixesEvent_ < 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Every selection notice of XFixes is ours or the toolkit's; asking again costs one round trip.
    if ((event->response_type & 0x7f) == xfixesEvent_) refresh();
    return false;
}

} // namespace quillabode
