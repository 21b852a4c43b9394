#pragma once

#include <functional>

namespace quillabode {

/// What the application hears about itself: it stopped being the active application, or the screens changed.
/// Handlers run on the main thread until removed by their id.
class ApplicationActivity {
public:
    enum class Event { resignedActive, screensChanged };

    virtual ~ApplicationActivity() = default;
    virtual int observe(Event event, std::function<void()> handler) = 0;
    virtual void removeObserver(int id) = 0;
};

} // namespace quillabode
