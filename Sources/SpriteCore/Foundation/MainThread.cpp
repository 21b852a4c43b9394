/*
 * Keeps one poster for the process behind a mutex and hands it each posted action.
 */
#include "Foundation/MainThread.hpp"

#include "Foundation/Logger.hpp"

#include <memory>
#include <mutex>

namespace quillabode::MainThread {

namespace {

std::mutex& posterMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Poster>& installed() {
    static std::shared_ptr<const Poster> poster;
    return poster;
}

// Returns a shared copy, so the poster runs outside the lock and survives being replaced
// meanwhile.
std::shared_ptr<const Poster> current() {
    std::lock_guard lock(posterMutex());
    return installed();
}

} // namespace

void setPoster(Poster poster) {
    std::lock_guard lock(posterMutex());
    installed() = poster ? std::make_shared<const Poster>(std::move(poster)) : nullptr;
}

void post(Action action) {
    const auto poster = current();
    if (!poster) {
        Log::error("No main thread to post a result to; dropped");
        return;
    }
    (*poster)(std::move(action));
}

Poster poster() {
    // Looks the poster up at each call, so a later `setPoster` still takes effect.
    return [](Action action) { post(std::move(action)); };
}

} // namespace quillabode::MainThread
