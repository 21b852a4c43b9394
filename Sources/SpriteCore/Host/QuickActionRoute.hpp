#pragma once

#include <string_view>

namespace quillabode {

/// Where a click on a character and the two buttons of its quick actions lead, by the kind of character.
/// The controller works out the kind (its id, or the class of its pack's ability) and carries the answer out.
namespace QuickActionRoute {

enum class Kind {
    focusLight,
    breathingGuide,
    personalIntern,
    /// The coding-agent meter.
    meter,
    snake,
    dancer,
    calendarAssistant,
    clock,
    ledger,
    devWatch,
    /// A pack character with no ability above.
    pack,
    /// A built-in character without a job of its own here.
    other
};

/// The character a quick action concerns.
struct Subject {
    Kind kind = Kind::other;
    /// Its manifest lists the timer behaviour.
    bool usesTimer = false;
    /// The configuration lets it run.
    bool enabled = true;
    bool operator==(const Subject&) const = default;
};

/// What a click presents.
enum class Surface { sharedPanel, dancer, calendarAssistant, clock, ledger, devWatch };

enum class Primary {
    /// The configuration switched the character off: its notice instead.
    controlNotice,
    dancerToggle,
    /// Present the ability's own surface again.
    presentOwnSurface,
    focusLight,
    breathingGuide,
    talk,
    snakePlay,
    /// The pack controller's own primary action (its focus timer).
    packPrimary,
    openSettings
};

enum class Secondary {
    controlNotice,
    focusLightReset,
    breathingGuideEnd,
    type,
    /// The pack controller's reset when there is one, then a refill.
    packReset
};

Surface surface(Kind kind);
Primary primary(const Subject& subject);
/// Whether the primary button first shows the collection and restarts the pointer check.
bool primaryShowsCollection(const Subject& subject);
Secondary secondary(const Subject& subject);

std::string_view toString(Kind kind);

} // namespace QuickActionRoute

} // namespace quillabode
