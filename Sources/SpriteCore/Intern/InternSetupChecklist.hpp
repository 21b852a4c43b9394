#pragma once

#include "Intern/InternRecords.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

struct InternBrainLocation;

/// One row of the assistant's setup checklist.
struct InternSetupItem {
    enum class ID { calendar, labels, brain, voice, gmail };
    enum class State { ready, needsAction, unavailable, optional };

    ID id = ID::calendar;
    std::string title;
    State state = State::needsAction;
    bool required = false;
    std::string detail;

    bool operator==(const InternSetupItem&) const = default;
};

std::string_view rawValue(InternSetupItem::ID id);
std::string_view rawValue(InternSetupItem::State state);

/// What setup still lacks: five rows, computed afresh from the live facts.
struct InternSetupChecklist {
    std::vector<InternSetupItem> items;

    InternSetupChecklist(InternCalendarAccess calendar, const std::vector<InternBrainLocation>& brains,
                         bool gmailConnected, bool labelsReady, bool voiceEnabled, bool voiceAvailable);

    /// Every required row is ready.
    bool ready() const;

    bool operator==(const InternSetupChecklist&) const = default;
};

} // namespace quillabode
