/*
 * Runs delayed, repeating and posted actions on Qt's event loop. Delayed and repeating ones each
 * get a QTimer inside a token, and cancelling or destroying the token stops the timer and drops
 * the action. A posted action has no token, so it cannot be withdrawn.
 */
#include "Platform/QtScheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <memory>

namespace quillabode {

namespace {

class TimerToken final : public ScheduledToken {
public:
    TimerToken(double seconds, bool repeating, TimerPrecision precision, std::function<void()> action)
        : timer_(std::make_unique<QTimer>()), action_(std::move(action)) {
        timer_->setSingleShot(!repeating);
        timer_->setTimerType(precision == TimerPrecision::precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        // The interval is cut to whole milliseconds and kept within int: 0.0015 s gives 1, while a
        // negative or non-finite value gives 0.
        const double milliseconds = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
        timer_->setInterval(static_cast<int>(std::min(milliseconds, 2147483647.0)));
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
            // Copy: the action may destroy this token by cancelling its own handle.
            auto current = action_;
            // Set before the call, because the action may destroy this token and no member may be
            // touched afterwards.
            if (timer_->isSingleShot()) fired_ = true;
            if (current) current();
        });
        timer_->start();
    }
    ~TimerToken() override { cancel(); }

    // A second call, such as the destructor's after an explicit cancel, finds no timer left and
    // changes nothing.
    void cancel() override {
        if (timer_) timer_->stop();
        action_ = nullptr;
        if (timer_) {
            // Deleting a timer from inside its own timeout is not allowed; let the loop do it.
            timer_.release()->deleteLater();
        }
    }
    bool isActive() const override { return timer_ && !fired_ && timer_->isActive(); }

private:
    std::unique_ptr<QTimer> timer_;
    std::function<void()> action_;
    bool fired_ = false;
};

} // namespace

Scheduled QtScheduler::after(double seconds, std::function<void()> action) {
    return Scheduled(std::make_unique<TimerToken>(seconds, false, TimerPrecision::precise, std::move(action)));
}

Scheduled QtScheduler::repeat(double seconds, std::function<void()> action, TimerPrecision precision) {
    return Scheduled(std::make_unique<TimerToken>(seconds, true, precision, std::move(action)));
}

void QtScheduler::post(std::function<void()> action) {
    // Queued even from the main thread, so the action runs only after control returns to the event
    // loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

} // namespace quillabode
