#include "Platform/QtPanelWindow.hpp"

#include "Platform/CompositorWatch.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quillabode {

namespace {

Qt::WindowFlags flagsFor(QtPanelWindow::Keys keys) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (keys == QtPanelWindow::Keys::refused) flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

xcb_connection_t* shapeCapableConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x11->connection(), &xcb_shape_id);
    return shape && shape->present ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

/// _NET_WM_DESKTOP's "every workspace".
constexpr uint32_t allWorkspaces = 0xFFFFFFFF;

/// Asks for every workspace as the window-manager hints allow: a property on a window about to be mapped (the
/// manager reads it as it takes the window on, and drops it when the window is withdrawn), a message to the root
/// window for one already mapped.
void showOnAllWorkspaces(QWidget& window, bool mapped) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!mapped) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allWorkspaces);
    } else if (const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = desktop;
        message.data.data32[0] = allWorkspaces;
        message.data.data32[1] = 1; // from an application
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

template <typename T> T clampTo(int value) {
    return static_cast<T>(std::clamp<int>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace

// Panels stand on every workspace, as the characters and everything beside them do.
QtPanelWindow::QtPanelWindow(Keys keys) : QWidget(nullptr, flagsFor(keys)), canBecomeKey_(keys == Keys::accepted) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The native window exists from here on with these flags; nothing below re-creates it.
    winId();
    shapeConnection_ = shapeCapableConnection();
    windowHandle()->installEventFilter(this);
    if (shapeConnection_)
        connect(&CompositorWatch::shared(), &CompositorWatch::compositingChanged, this,
                [this](bool) { compositingChanged(); });
}

Rect QtPanelWindow::frame() const { return ScreenCoordinates::toGlobal(QRectF(geometry())); }

void QtPanelWindow::setFrame(const Rect& frame) {
    setGeometry(ScreenCoordinates::toQtPixels(frame, ScreenCoordinates::primaryGeometry()));
}

void QtPanelWindow::orderFrontRegardless() {
    show();
    raise();
}

void QtPanelWindow::orderOut() { hide(); }

void QtPanelWindow::makeKeyAndOrderFront() {
    orderFrontRegardless();
    // Only this panel takes the keyboard: the application's other windows stay where they are.
    if (canBecomeKey_) activateWindow();
}

void QtPanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtPanelWindow::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouseEvents_) return;
    ignoresMouseEvents_ = ignores;
    applyInputShape();
}

void QtPanelWindow::setInputRegion(std::shared_ptr<const AlphaMap> map) {
    const double scale = devicePixelRatioF();
    if (map == region_ && scale == regionScale_) return;
    const bool sameContent = map && region_ ? *map == *region_ : map == region_;
    region_ = std::move(map);
    if (sameContent && scale == regionScale_) return;
    regionScale_ = scale;
    regionRectangles_ = region_ ? region_->opaqueRectangles(scale) : std::vector<AlphaMap::Rectangle>();
    // While ignoring, the shape stays empty; the new region applies when clicks are taken again.
    if (!ignoresMouseEvents_) applyInputShape();
}

std::shared_ptr<const AlphaMap> QtPanelWindow::alphaMap(const QImage& image) {
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    const int width = alpha.width();
    const int height = alpha.height();
    std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(alpha.constScanLine(y), width, bytes.begin() + static_cast<std::ptrdiff_t>(y) * width);
    return std::make_shared<const AlphaMap>(width, height, image.devicePixelRatio(), std::move(bytes));
}

bool QtPanelWindow::event(QEvent* event) {
    // Every character and every panel beside one stands on all workspaces. The show event comes before the
    // window is mapped.
    if (event->type() == QEvent::Show) showOnAllWorkspaces(*this, false);
    const bool handled = QWidget::event(event);
    // On another screen the device pixels per point may differ: the region is redrawn in the new pixels.
    if (event->type() == QEvent::ScreenChangeInternal) updateRegionScale();
    if (event->type() == QEvent::Hide) shapeUnannounced_ = boundingUnannounced_ = true;
    // A repaint has reached the backing store: the opaque pixels may have changed.
    if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) {
        // One drawing may come as both.
        if (!boundingStale_) ++drawings_;
        boundingStale_ = true;
        requestBoundingShape();
    }
    // A focus-out and the focus-in that follows it arrive separately: a panel shown again and given the
    // keyboard in between has not lost it.
    if (event->type() == QEvent::WindowDeactivate && canBecomeKey_ && !isActiveWindow()) resignKey();
    return handled;
}

bool QtPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    // A reparenting window manager (openbox) copies a client's input shape onto its frame only when told of a
    // change after it took the window on; a shape set before mapping leaves the frame catching every click.
    // So the shape is sent once more when the window first shows after being mapped.
    if (watched == windowHandle() && event->type() == QEvent::Expose && shapeUnannounced_ &&
        windowHandle()->isExposed()) {
        shapeUnannounced_ = false;
        // Once more to the manager that now has the window, in case it settled its workspace before our hint.
        showOnAllWorkspaces(*this, true);
        if (shapeConnection_ && (ignoresMouseEvents_ || region_)) applyInputShape();
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose) requestBoundingShape();
    return QWidget::eventFilter(watched, event);
}

void QtPanelWindow::updateRegionScale() {
    const double scale = devicePixelRatioF();
    if (!region_ || scale == regionScale_) return;
    regionScale_ = scale;
    regionRectangles_ = region_->opaqueRectangles(scale);
    if (!ignoresMouseEvents_) applyInputShape();
}

void QtPanelWindow::applyInputShape() {
    ++inputShapeChanges_;
    if (!shapeConnection_) {
        // No per-pixel input shape here: the panel passes clicks through or takes them as a whole.
        if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowTransparentForInput, ignoresMouseEvents_);
        return;
    }
    auto* connection = static_cast<xcb_connection_t*>(shapeConnection_);
    const auto window = static_cast<xcb_window_t>(winId());
    if (ignoresMouseEvents_) {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             0, nullptr);
    } else if (!region_) {
        // No input shape: the window takes clicks wherever it is.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_PIXMAP_NONE);
    } else {
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(regionRectangles_.size());
        for (const AlphaMap::Rectangle& r : regionRectangles_)
            rectangles.push_back({clampTo<int16_t>(r.x), clampTo<int16_t>(r.y), clampTo<uint16_t>(r.width),
                                  clampTo<uint16_t>(r.height)});
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             static_cast<uint32_t>(rectangles.size()), rectangles.data());
    }
    xcb_flush(connection);
}

bool QtPanelWindow::drawsSoftEdges(const QWidget* widget) {
    const auto* panel = widget ? dynamic_cast<const QtPanelWindow*>(widget->window()) : nullptr;
    return panel == nullptr || !panel->cutsToOpaquePixels();
}

bool QtPanelWindow::cutsToOpaquePixels() const {
    return shapeConnection_ != nullptr && !CompositorWatch::shared().compositing();
}

void QtPanelWindow::compositingChanged() {
    // Soft edges change form, and the shape follows the next paint (or goes at once).
    boundingStale_ = true;
    update();
    requestBoundingShape();
}

void QtPanelWindow::requestBoundingShape() {
    if (boundingPending_ || !shapeConnection_) return;
    if (!cutsToOpaquePixels() && !boundingShaped_) return;
    // After the current paint has finished: the shape is read from the pixels the panel drew.
    boundingPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            boundingPending_ = false;
            applyBoundingShape();
        },
        Qt::QueuedConnection);
}

void QtPanelWindow::applyBoundingShape() {
    auto* connection = static_cast<xcb_connection_t*>(shapeConnection_);
    const auto window = static_cast<xcb_window_t>(winId());
    if (!cutsToOpaquePixels()) {
        if (!boundingShaped_) return;
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(connection);
        boundingShaped_ = false;
        boundingRectangles_.clear();
        ++boundingShapeChanges_;
        return;
    }
    // The same pixels shown again (an exposure, or the shape's own change uncovering them) keep their shape.
    if (boundingShaped_ && !boundingUnannounced_ && !boundingStale_) return;
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return;
    const auto& image = *static_cast<const QImage*>(device);
    if (image.isNull()) return;
    boundingStale_ = false;
    ++boundingShapeReads_;
    const double scale = devicePixelRatioF();
    const int columns = std::min(image.width(), static_cast<int>(std::lround(width() * scale)));
    const int rows = std::min(image.height(), static_cast<int>(std::lround(height() * scale)));
    const bool alpha = image.hasAlphaChannel() && image.depth() == 32;
    std::vector<AlphaMap::Rectangle> rectangles =
        alpha ? AlphaMap::opaqueRectangles(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                           static_cast<std::size_t>(image.bytesPerLine()) / sizeof(std::uint32_t),
                                           columns, rows)
              : std::vector<AlphaMap::Rectangle>{{0, 0, columns, rows}};
    if (boundingShaped_ && !boundingUnannounced_ && rectangles == boundingRectangles_) return;
    std::vector<xcb_rectangle_t> shape;
    shape.reserve(rectangles.size());
    for (const AlphaMap::Rectangle& r : rectangles)
        shape.push_back(
            {clampTo<int16_t>(r.x), clampTo<int16_t>(r.y), clampTo<uint16_t>(r.width), clampTo<uint16_t>(r.height)});
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<uint32_t>(shape.size()), shape.data());
    xcb_flush(connection);
    boundingRectangles_ = std::move(rectangles);
    boundingShaped_ = true;
    boundingUnannounced_ = !isVisible();
    ++boundingShapeChanges_;
}

} // namespace quillabode
