#pragma once

#include "Dodi/DodiAgentTarget.hpp"

#include <string>

namespace quillabode {

/// Brings a session's terminal, editor project or application to the front. The platform's backing; every
/// call but `reachable` runs on a background thread, never the main thread, and ends within its own deadline.
class DodiAgentJump {
public:
    virtual ~DodiAgentJump() = default;
    /// A quick check on the main thread, reading no window system and starting nothing: whether the target
    /// can be reached at all (for a project, whether its editor is installed).
    virtual bool reachable(const DodiAgentTarget& target) const = 0;
    /// Carries the jump out; whether the session was brought forward or its program started. `application` is
    /// the canonical identifier of the program hosting the session, for activating it when the exact terminal
    /// or project cannot be reached.
    virtual bool jump(const DodiAgentTarget& target, const std::string& application) = 0;
};

} // namespace quillabode
