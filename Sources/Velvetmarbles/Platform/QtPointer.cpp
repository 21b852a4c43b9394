/*
 * Reads the pointer's position in global points and reports pointer activity by watching the
 * application's event stream. Each monitor is a filter on the application object for as long as it
 * lives, so destroying the monitor ends its calls.
 */
#include "Platform/QtPointer.hpp"

#include "Platform/ScreenCoordinates.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QObject>

namespace quillabode {

namespace {

class EventFilterMonitor final : public QObject, public PointerMonitor {
public:
    explicit EventFilterMonitor(std::function<void()> handler) : handler_(std::move(handler)) {
        if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
    }
    ~EventFilterMonitor() override {
        if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only window-level events: one call per move, not one per widget the event passes through.
        if (!watched->isWindowType() || !handler_) return false;
        // Window changes count as well as mouse events, since a window can appear under or move
        // away from a pointer that stands still.
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize: handler_(); break;
        default: break;
        }
        // False lets the event go on to its window; true would swallow it.
        return false;
    }

private:
    std::function<void()> handler_;
};

} // namespace

Point QtPointer::location() const { return ScreenCoordinates::toGlobal(QPointF(QCursor::pos())); }

std::unique_ptr<PointerMonitor> QtPointer::monitor(std::function<void()> handler) {
    return std::make_unique<EventFilterMonitor>(std::move(handler));
}

} // namespace quillabode
