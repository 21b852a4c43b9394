#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>
#include <vector>

namespace quillabode {

/// The visible frame (the screen without panels and docks) of the screen a panel frame is on:
/// the first screen, in the system's order, whose visible frame holds the point 8 points above the
/// frame's bottom middle; else the one it overlaps most (the earlier on a tie); with no screens at
/// all, the main screen's visible frame, else the frame itself. Never fails.
Rect visibleFrame(const Rect& frame, const std::vector<Rect>& screenVisibleFrames,
                  const std::optional<Rect>& mainVisibleFrame);

} // namespace quillabode
