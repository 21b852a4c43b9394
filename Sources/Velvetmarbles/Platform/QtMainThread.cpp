#include "Platform/QtMainThread.hpp"

#include "Foundation/MainThread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quillabode {

void installQtMainThread() {
    QPointer<QCoreApplication> application = QCoreApplication::instance();
    MainThread::setPoster([application](MainThread::Action action) {
        // Queued onto the application object's thread; dropped once the application is gone.
        if (application) QMetaObject::invokeMethod(application.data(), std::move(action), Qt::QueuedConnection);
    });
}

} // namespace quillabode
