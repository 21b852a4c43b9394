/*
 * Sends access requests to the background queue and hands answers back through the main-thread
 * poster. Queued work holds its own copies of the service, the poster and the shared alive_ flag,
 * so it never touches the queue object itself.
 */
#include "Intern/CalendarServiceQueue.hpp"

#include "Foundation/Logger.hpp"

namespace quillabode {

CalendarServiceQueue::CalendarServiceQueue(std::shared_ptr<CalendarService> service, MainThread::Poster toMain)
    : service_(std::move(service)), toMain_(std::move(toMain)),
      queue_(std::make_unique<SerialQueue>("quillabode.calendar")) {}

CalendarServiceQueue::~CalendarServiceQueue() {
    *alive_ = false;
    // Drops the calls not started and waits for the running one.
    queue_.reset();
}

void CalendarServiceQueue::requestAccess(std::function<void(bool, std::exception_ptr)> done) {
    queue_->async([service = service_, done = std::move(done), toMain = toMain_, alive = alive_]() mutable {
        // Captures by value because the store may call it after this job has ended.
        auto answer = [done, toMain, alive](bool granted, std::exception_ptr failure) {
            deliver(toMain, alive, [done, granted, failure] { done(granted, failure); });
        };
        try {
            service->requestAccess(answer);
        } catch (...) {
            answer(false, std::current_exception());
        }
    });
}

void CalendarServiceQueue::deliver(const MainThread::Poster& toMain, const std::shared_ptr<bool>& alive,
                                   std::function<void()> answer) {
    if (!toMain) {
        Log::error("A calendar answer has no main thread to go to");
        return;
    }
    toMain([alive, answer = std::move(answer)] {
        // Tested when the posted call runs, not when it is posted, so an answer overtaken by the
        // destructor is dropped.
        if (*alive) answer();
    });
}

} // namespace quillabode
