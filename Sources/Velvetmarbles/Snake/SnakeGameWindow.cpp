/*
 * Hosts the game view in a frameless top-level window and gets the game's keys to it before Qt or
 * a focused button can use them. The same event filter sits on the three panel buttons and, once
 * shown, on the native window; it asks SnakeKeys whether a press is the game's and passes it to
 * the view's keyDown. Each show also sends the X11 window manager the states Qt's flags leave out.
 * Activation changes are passed on through two callbacks, and leaving the active application state
 * hides the window until makeKeyAndOrderFront.
 */
#include "Snake/SnakeGameWindow.hpp"

#include "Characters/DialogueButton.hpp"
#include "Platform/ScreenCoordinates.hpp"
#include "Snake/SnakeGameView.hpp"
#include "Snake/SnakeKeys.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quillabode {

namespace {

// Waits for the X server's answer, so each call costs a round trip. The 0 asks the server to
// create the atom if it does not exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // xcb hands the reply over to the caller, and free accepts the null of a failed request.
    std::free(reply);
    return value;
}

// Asks the window manager for a change by a client message to the root window. The message holds
// five 32-bit values, so data must have no more than five; the ones left out stay zero.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    int i = 0;
    for (const auto value : data)
        message.data.data32[i++] = value;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

} // namespace

SnakeGameWindow::SnakeGameWindow(const Rect& area, SnakeGameView* view)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), view_(view) {
    setWindowTitle(QString::fromUtf8(title));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Closing the game must not count as closing the application's last window, which would make
    // Qt quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(ScreenCoordinates::toQtPixels(area, ScreenCoordinates::primaryGeometry()));
    view_->setParent(this);
    view_->setGeometry(0, 0, width(), height());
    setFocusProxy(view_);
    for (auto* button : {&view_->pauseButton(), &view_->quitButton(), &view_->restartButton()})
        button->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
}

SnakeGameWindow::~SnakeGameWindow() = default;

bool SnakeGameWindow::routes(QKeyEvent* event) { return SnakeKeys::routedToGame(SnakeKeys::Press::from(*event)); }

void SnakeGameWindow::makeKeyAndOrderFront() {
    hiddenWhileInactive_ = false;
    show();
    raise();
    activateWindow();
    if (QWindow* handle = windowHandle()) handle->requestActivate();
    view_->setFocus(Qt::ActiveWindowFocusReason);
}

bool SnakeGameWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowActivate) {
        // Qt handles the change first, so the callbacks run with the window's activation already
        // processed.
        const bool handled = QWidget::event(event);
        const auto& report = event->type() == QEvent::WindowActivate ? onFocusGained : onFocusLost;
        // Calls a copy, so a callback that replaces or clears its own member does not destroy the
        // function while it runs.
        if (const auto run = report) run();
        return handled;
    }
    return QWidget::event(event);
}

bool SnakeGameWindow::eventFilter(QObject* watched, QEvent* event) {
    // A focused button would take Space and Return: the game's keys go to the game first.
    if (event->type() == QEvent::KeyPress && watched != view_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // True from keyDown ends the event here, so Space pauses the game and does not also press
        // the focused button.
        if (routes(key)) return view_->keyDown(key);
    }
    return QWidget::eventFilter(watched, event);
}

void SnakeGameWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window exists only from the first show on, so the constructor could not do this.
    // Installing the same filter again at a later show does not double it.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
    markForAllDesktops();
}

void SnakeGameWindow::applicationStateChanged(Qt::ApplicationState state) {
    // It comes back only through Play: shown again whenever the application is active, it would cover the quick
    // actions or the settings window the user just opened.
    if (state == Qt::ApplicationActive || !isVisible()) return;
    // Set before hiding, so code that runs because of the hide already sees the reason.
    hiddenWhileInactive_ = true;
    hide();
}

void SnakeGameWindow::markForAllDesktops() {
    // Null on platforms other than X11, where the window keeps just what its Qt flags give.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    auto* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const auto window = static_cast<xcb_window_t>(winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    // Action 1 adds; one message per pair of states.
    sendToRoot(connection, screen->root, window, state,
               {1, atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), atom(connection, "_NET_WM_STATE_SKIP_PAGER"), 1});
    sendToRoot(connection, screen->root, window, state, {1, atom(connection, "_NET_WM_STATE_ABOVE"), 0, 1});
    // Desktop 0xFFFFFFFF stands for all desktops. The closing 1, here and in the state messages,
    // says that an ordinary application is asking.
    sendToRoot(connection, screen->root, window, atom(connection, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, 1});
    // The requests wait in xcb's buffer until something flushes it.
    xcb_flush(connection);
}

} // namespace quillabode
