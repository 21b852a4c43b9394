#pragma once

#include "Remote/RemoteConfig.hpp"

#include <functional>

namespace quillabode {

/// The remote configuration service: the configuration in force, its first fetch and polling.
class ControlSystem {
public:
    virtual ~ControlSystem() = default;
    /// The cached verified document, or the built-in fallback.
    virtual const RemoteConfig& config() const = 0;
    /// The first fetch, then polling every 900 s.
    virtual void start() = 0;
    virtual void stop() = 0;

    /// Runs after each change of the configuration.
    std::function<void()> onChange;
};

} // namespace quillabode
