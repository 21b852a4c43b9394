#pragma once

#include "Foundation/SettingsStore.hpp"

#include <atomic>
#include <functional>
#include <optional>

namespace quillabode {

/// The user's yes or no to the assistant reading and changing their calendars. Linux grants no
/// per-application calendar permission, so the assistant asks in its own setup and keeps the answer.
class InternCalendarConsent {
public:
    static constexpr const char* key = "dedazud.intern.calendarConsent.v1";
    /// Puts the question to the user and calls back with the answer, now or later. Called on the
    /// calendar's background thread: the question goes to the main thread, and the answer comes from there.
    using Ask = std::function<void(std::function<void(bool)> answer)>;

    /// Reads the stored answer once; from then on the key is written only through this object, so the
    /// answer can be read on the calendar's thread while the main thread stores a new one.
    InternCalendarConsent(SettingsStore& settings, Ask ask)
        : settings_(settings), ask_(std::move(ask)), answer_(encoded(settings.boolean(key))) {}

    /// The stored answer; none while the user was never asked (or the stored value is not a Bool).
    std::optional<bool> answer() const {
        const int value = answer_.load();
        if (value == unknown) return std::nullopt;
        return value == yes;
    }

    /// Asks the user, stores the answer and reports it. Without a way to ask, the answer is no and
    /// nothing is stored.
    void request(std::function<void(bool)> done) {
        if (!ask_) {
            done(false);
            return;
        }
        ask_([this, done = std::move(done)](bool granted) {
            settings_.set(key, granted);
            answer_.store(granted ? yes : no);
            done(granted);
        });
    }

private:
    static constexpr int unknown = -1;
    static constexpr int no = 0;
    static constexpr int yes = 1;
    static int encoded(std::optional<bool> answer) { return !answer ? unknown : *answer ? yes : no; }

    SettingsStore& settings_;
    Ask ask_;
    std::atomic<int> answer_;
};

} // namespace quillabode
