#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace quillabode {

/// Another program's top-level window, found among the window manager's clients and brought to the front
/// through its _NET_ACTIVE_WINDOW request, over a connection the caller owns.
namespace X11ClientWindows {

/// Activates the first client window whose process comes first in `processes` (its _NET_WM_PID), else the
/// first whose WM_CLASS instance or class is one of `classNames` (ignoring case). The request is flushed;
/// false when there is no such window.
bool activate(xcb_connection_t* connection, const std::vector<long>& processes,
              const std::vector<std::string>& classNames);

} // namespace X11ClientWindows

} // namespace quillabode
