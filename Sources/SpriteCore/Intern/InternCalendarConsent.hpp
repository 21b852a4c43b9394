#pragma once

#include "Foundation/SettingsStore.hpp"

#include <functional>
#include <optional>

namespace quillabode {

/// The user's yes or no to the assistant reading and changing their calendars. Linux grants no
/// per-application calendar permission, so the assistant asks in its own setup and keeps the answer.
class InternCalendarConsent {
public:
    static constexpr const char* key = "dedazud.intern.calendarConsent.v1";
    /// Puts the question to the user and calls back with the answer, now or later.
    using Ask = std::function<void(std::function<void(bool)> answer)>;

    InternCalendarConsent(SettingsStore& settings, Ask ask) : settings_(settings), ask_(std::move(ask)) {}

    /// The stored answer; none while the user was never asked (or the stored value is not a Bool).
    std::optional<bool> answer() const { return settings_.boolean(key); }

    /// Asks the user, stores the answer and reports it. Without a way to ask, the answer is no and
    /// nothing is stored.
    void request(std::function<void(bool)> done) {
        if (!ask_) {
            done(false);
            return;
        }
        ask_([this, done = std::move(done)](bool yes) {
            settings_.set(key, yes);
            done(yes);
        });
    }

private:
    SettingsStore& settings_;
    Ask ask_;
};

} // namespace quillabode
