#pragma once

#include <functional>

namespace quillabode {

/// Hands work from background threads back to the main thread. The application installs a poster
/// on its event loop at start; the core itself knows no event loop.
namespace MainThread {

using Action = std::function<void()>;
using Poster = std::function<void(Action)>;

/// Installs the poster (nullptr removes it). Call on the main thread before any background work starts.
void setPoster(Poster poster);

/// Runs the action on the main thread after the current event. Safe from any thread. Without an
/// installed poster the action is dropped with a log line.
void post(Action action);

/// The installed poster as a value, for objects that take one (tests inject their own instead).
Poster poster();

} // namespace MainThread

} // namespace quillabode
