#include "Platform/QtPanelWindow.hpp"

#include "Platform/ScreenCoordinates.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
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

template <typename T> T clampTo(int value) {
    return static_cast<T>(std::clamp<int>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace

QtPanelWindow::QtPanelWindow(Keys keys) : QWidget(nullptr, flagsFor(keys)), canBecomeKey_(keys == Keys::accepted) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The native window exists from here on with these flags; nothing below re-creates it.
    winId();
    shapeConnection_ = shapeCapableConnection();
    windowHandle()->installEventFilter(this);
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
    const bool handled = QWidget::event(event);
    // On another screen the device pixels per point may differ: the region is redrawn in the new pixels.
    if (event->type() == QEvent::ScreenChangeInternal) updateRegionScale();
    if (event->type() == QEvent::Hide) shapeUnannounced_ = true;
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
        if (shapeConnection_ && (ignoresMouseEvents_ || region_)) applyInputShape();
    }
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

} // namespace quillabode
