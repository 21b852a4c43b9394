#pragma once

#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Intern/CalendarService.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillabode {

/// The calendar service for callers on the main thread. The store's calls wait on the desktop's
/// calendar services over D-Bus, which must never hold up the desktop: each call runs on one background
/// thread, one after another in the order asked (the service is used from one thread at a time), and its
/// value or its error comes back through the main-thread poster. Made, used and destroyed on the main
/// thread; answers still on their way when it goes are dropped.
class CalendarServiceQueue {
public:
    explicit CalendarServiceQueue(std::shared_ptr<CalendarService> service,
                                  MainThread::Poster toMain = MainThread::poster());
    ~CalendarServiceQueue();
    CalendarServiceQueue(const CalendarServiceQueue&) = delete;
    CalendarServiceQueue& operator=(const CalendarServiceQueue&) = delete;

    /// Runs `work(service)` in the background; `done` gets its value, or none and the exception it
    /// threw, on the main thread.
    template <typename Work, typename Result = std::invoke_result_t<Work&, CalendarService&>>
    requires(!std::is_void_v<Result>) void run(
        Work work,
        std::type_identity_t<std::function<void(std::optional<Result> value, std::exception_ptr failure)>> done) {
        queue_->async([service = service_, work = std::move(work), done = std::move(done), toMain = toMain_,
                       alive = alive_]() mutable {
            std::optional<Result> value;
            std::exception_ptr failure;
            try {
                value.emplace(work(*service));
            } catch (...) {
                failure = std::current_exception();
            }
            deliver(toMain, alive, [done = std::move(done), value = std::move(value), failure]() mutable {
                done(std::move(value), failure);
            });
        });
    }

    /// Runs `work(service)`, which returns nothing, in the background; `done` gets its exception (or
    /// none) on the main thread.
    template <typename Work>
    requires std::is_void_v<std::invoke_result_t<Work&, CalendarService&>>
    void perform(Work work, std::function<void(std::exception_ptr failure)> done) {
        queue_->async([service = service_, work = std::move(work), done = std::move(done), toMain = toMain_,
                       alive = alive_]() mutable {
            std::exception_ptr failure;
            try {
                work(*service);
            } catch (...) {
                failure = std::current_exception();
            }
            deliver(toMain, alive, [done = std::move(done), failure] { done(failure); });
        });
    }

    /// The service's request for access; the store may answer later and on any thread, and `done` gets
    /// the answer on the main thread.
    void requestAccess(std::function<void(bool granted, std::exception_ptr failure)> done);

private:
    static void deliver(const MainThread::Poster& toMain, const std::shared_ptr<bool>& alive,
                        std::function<void()> answer);

    std::shared_ptr<CalendarService> service_;
    MainThread::Poster toMain_;
    // Read and cleared on the main thread only.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace quillabode
