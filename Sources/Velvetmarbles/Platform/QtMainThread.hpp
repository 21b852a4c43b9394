#pragma once

namespace quillabode {

/// Installs the main-thread poster on the Qt event loop: background results then run on the
/// application's thread after the current event. Call once the application object exists.
void installQtMainThread();

} // namespace quillabode
