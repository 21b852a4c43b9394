#pragma once

#include "Foundation/TimeZone.hpp"
#include "Foundation/UUID.hpp"
#include "Intern/InternRecords.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// A calendar change waiting for the user's yes, for at most 300 seconds.
struct PendingChange {
    static constexpr double lifetime = 300;
    /// Longest title, and longest calendar name, shown in a summary.
    static constexpr std::size_t summaryTitleLimit = 120;
    static constexpr std::size_t summaryLabelLimit = 60;

    UUID id;
    CalendarMutation mutation;
    Date expiresAt;
    std::string summary;
    bool affectsOtherPeople = false;

    /// A new proposal with a random id. Dates in the summary are medium date and short time in the zone
    /// and locale. Titles and labels come from other people or a language model, so the summary shows
    /// them on one line without control or direction-changing characters, cut to a bounded length.
    static PendingChange make(CalendarMutation mutation, Date now, const TimeZone& zone, const std::string& locale,
                              const std::optional<std::string>& calendarLabel);

    bool operator==(const PendingChange&) const = default;
};

} // namespace quillabode
