#pragma once

#include <cstddef>
#include <functional>

namespace quillabode {

/// The desktop's wish for less motion, and its changes. Observers run on the main thread.
class ReduceMotion {
public:
    using Observer = std::function<void()>;

    virtual ~ReduceMotion() = default;
    /// True when the desktop asks for less motion.
    virtual bool isOn() const = 0;
    /// Runs the observer after each change of the setting; the id removes it again.
    virtual std::size_t addObserver(Observer observer) = 0;
    virtual void removeObserver(std::size_t id) = 0;
};

} // namespace quillabode
