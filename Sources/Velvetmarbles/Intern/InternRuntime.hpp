#pragma once

#include <functional>

namespace quillabode {

/// The personal intern's facade, present only in builds that include it.
class InternRuntime {
public:
    virtual ~InternRuntime() = default;
    /// Brings its character out.
    virtual void activate() = 0;
    /// Takes it away.
    virtual void deactivate() = 0;
    /// Ends the current conversation.
    virtual void pause() = 0;
    /// Deactivates it and releases what it holds, at quit.
    virtual void shutdown() = 0;

    // Set by the application controller at launch.
    std::function<void()> onClick;
    std::function<void()> onChange;
};

} // namespace quillabode
