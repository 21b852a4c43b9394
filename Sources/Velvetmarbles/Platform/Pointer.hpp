#pragma once

#include "Foundation/Geometry.hpp"

#include <functional>
#include <memory>

namespace quillabode {

/// Stops its monitoring when destroyed.
class PointerMonitor {
public:
    virtual ~PointerMonitor() = default;
};

/// Where the mouse pointer is, and word when it moves.
class Pointer {
public:
    virtual ~Pointer() = default;
    /// The pointer's location in global points (origin at the bottom left of the primary screen, y up).
    virtual Point location() const = 0;
    /// Calls the handler after the pointer moved, dragged or pressed over one of this application's windows, and
    /// after one of its windows came on screen, moved, changed size or went off screen (something new may then
    /// stand under the pointer, and what is attached to it may have to follow).
    virtual std::unique_ptr<PointerMonitor> monitor(std::function<void()> handler) = 0;
};

} // namespace quillabode
