#include "Characters/SpritePanel.hpp"

#include <QGuiApplication>
#include <QResizeEvent>

#include <xcb/xcb.h>

#include <cstring>

namespace quillabode {

namespace {

/// Asks the window manager to show the window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF), before the
/// window is first mapped, as the window-manager hints allow.
void showOnAllWorkspaces(WId window) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) return;
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    std::free(atom);
    xcb_flush(connection);
}

} // namespace

SpritePanel::SpritePanel() : QtPanelWindow(Keys::refused) {
    setFrame(Rect(0, 0, 208, 328));
    showOnAllWorkspaces(winId());
}

void SpritePanel::setTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void SpritePanel::setContentView(QWidget* view) {
    if (contentView_ == view) return;
    if (contentView_ != nullptr && contentView_->parentWidget() == this) contentView_->setParent(nullptr);
    contentView_ = view;
    if (view == nullptr) return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void SpritePanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    if (contentView_ != nullptr) contentView_->setGeometry(rect());
}

} // namespace quillabode
