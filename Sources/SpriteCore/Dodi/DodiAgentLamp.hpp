#pragma once

#include "Dodi/DodiAgentEvent.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// The pose names of a three-colour session lamp.
namespace DodiAgentLamp {

/// The lamp for a phase at a time in seconds; a waiting session blinks with a period of half a second.
std::optional<std::string> pose(std::optional<DodiAgentPhase> phase, double time, bool reduceMotion);

} // namespace DodiAgentLamp

} // namespace quillabode
