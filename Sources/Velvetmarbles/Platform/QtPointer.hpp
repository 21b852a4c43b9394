#pragma once

#include "Platform/Pointer.hpp"

namespace quillabode {

/// The pointer through Qt: its position from the window system, moves from the application's own events.
/// Moves over other applications' windows are not reported here; the controller's periodic check covers them.
class QtPointer final : public Pointer {
public:
    Point location() const override;
    std::unique_ptr<PointerMonitor> monitor(std::function<void()> handler) override;
};

} // namespace quillabode
