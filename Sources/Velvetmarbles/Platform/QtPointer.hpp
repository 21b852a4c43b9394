#pragma once

#include "Platform/Pointer.hpp"

namespace quillabode {

/// The pointer through Qt: its position from the window system, moves from the application's own events.
/// Moves over other applications' windows are not reported here: where a panel's clicks depend on the pointer
/// (no input shape) the controller keeps checking it on a timer.
class QtPointer final : public Pointer {
public:
    Point location() const override;
    std::unique_ptr<PointerMonitor> monitor(std::function<void()> handler) override;
};

} // namespace quillabode
