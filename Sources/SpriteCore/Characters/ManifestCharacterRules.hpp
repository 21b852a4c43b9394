#pragma once

#include "Focus/FocusTimer.hpp"
#include "Foundation/Date.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

class ManifestCharacter;

/// The pure rules of a pack character: which pose it shows, what its quick actions say, and how its
/// view turns gestures and drops into requests.
namespace ManifestCharacterRules {

/// The pose a character would show: by its timer's status when it runs the timer, else "idle"; the
/// ability's wish replaces it; a name the pack has no image for gives "idle".
std::string pose(const ManifestCharacter& pack, bool usesTimer, TimerStatus status,
                 const std::optional<std::string>& abilityPose);

/// The quick actions' primary button.
std::string primaryTitle(bool usesTimer, const FocusTimer& timer);

/// The quick actions' state line: "Ready · 25:00" and the like for a timer character; otherwise the
/// ability's status, else the manifest's role.
std::string status(bool usesTimer, const FocusTimer& timer, Date at, const std::optional<std::string>& statusOverride,
                   const std::string& role);

/// Points of height asked for by a scroll: precise (trackpad) deltas count 0.4 each, wheel lines 5.
double scrollResize(double delta, bool precise);
/// Points of height asked for by a pinch of the given magnification.
double pinchResize(double magnification);

/// The non-empty lines of a dropped text, at most `limit`. Every Unicode line break separates lines
/// (LF, VT, FF, CR, NEL, LS, PS; CR LF is one break).
std::vector<std::string> droppedLines(std::string_view text, std::size_t limit = 20);

/// Dropped links delivered at most.
inline constexpr std::size_t droppedLinkLimit = 10;

} // namespace ManifestCharacterRules

} // namespace quillabode
