#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QTimer;

namespace quillabode {

/// Whether a compositing manager runs on the display: the owner of the "_NET_WM_CM_S<screen>" selection.
/// Changes are heard from the X server's selection notices (XFixes); where the server has no XFixes, the owner
/// is asked again every few seconds. Off X11 there is nothing to watch and compositing counts as present, so
/// translucent windows are left to the platform.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    /// The application's one watch, made at first use; needs the Qt application.
    static CompositorWatch& shared();

    bool compositing() const { return compositing_; }
    /// Whether the watch hears changes at once (XFixes) rather than by asking on a timer.
    bool notified() const { return xfixesEvent_ >= 0; }
    /// Asks the display for the owner now; emits the change when it differs.
    void refresh();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void compositingChanged(bool compositing);

private:
    CompositorWatch();
    ~CompositorWatch() override;

    void* connection_ = nullptr; // xcb_connection_t on X11
    quint32 selection_ = 0;
    quint32 root_ = 0;
    int xfixesEvent_ = -1;
    bool compositing_ = true;
    QTimer* poll_ = nullptr;
};

} // namespace quillabode
