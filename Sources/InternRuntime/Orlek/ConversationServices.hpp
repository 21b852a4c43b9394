#pragma once

#include "Orlek/Envelopes.hpp"
#include "Orlek/GCal.hpp"
#include "Orlek/Records.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillabode::orlek {

/// The slow work of a conversation. Every result is delivered later on the main thread.
struct ConversationServices {
    using Agenda = std::variant<std::vector<CalEvent>, CalendarError>;
    using Free = std::variant<Availability, CalendarError>;
    std::function<void(const std::string& account, int days, std::function<void(Agenda)>)> agenda;
    std::function<void(const std::string& account, std::function<void(std::vector<Person>)>)> people;
    std::function<void(const std::string& account, std::function<void(std::vector<Room>)>)> rooms;
    std::function<void(const std::string& account, const std::string& date, const std::string& start,
                       const std::string& end, std::function<void(Free)>)>
        free;
    /// Makes one confirmed change; true when it was made.
    std::function<void(const Action& action, const std::string& account, std::function<void(bool)>)> apply;
    std::function<void()> startBrain;
    std::function<void()> stopBrain;
    /// Why the brain's last start failed, nothing when it started (may be unset).
    std::function<std::optional<std::string>()> brainStartFailure;
    /// Asks the conversation brain within its time limit; nothing when no answer came.
    std::function<void(const std::string& message, std::function<void(std::optional<std::string>)>)> ask;
    std::function<void(const std::string& question, const std::string& account,
                       std::function<void(std::optional<Reply>)>)>
        mail;
    std::function<void()> resetMail;
};

} // namespace quillabode::orlek
