#pragma once

#include "Orlek/Records.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::orlek {

/// What one chat knows, shared by its flow, its turn engine and its confirmation. Main thread only.
struct ConversationState {
    using Pair = std::pair<Action, CalEvent>;

    bool chatting = false;
    /// Raised whenever a chat opens, resets, ends or switches calendar: late work for an older number is dropped.
    std::uint64_t chatID = 0;
    /// A question or a confirmed change is in flight; new lines are ignored meanwhile.
    bool busy = false;
    bool voiceTurn = false;
    bool mailMode = false;
    /// Whether the brain already holds the agenda.
    bool contextSent = false;
    /// Notes that go ahead of the user's next line.
    std::vector<std::string> notesForBrain;
    std::vector<CalEvent> events;
    std::vector<Person> people;
    std::vector<Room> rooms;
    std::set<std::string> typedEmails;
    /// The changes waiting for the user's yes or no, and the calendar they were proposed for.
    std::vector<Pair> pending;
    std::string pendingCalendar;
};

} // namespace quillabode::orlek
