#pragma once

#include "Foundation/Date.hpp"

namespace quillabode {

/// When the clocks next change.
namespace WorldClockTiming {

/// The next whole minute strictly after the moment (a moment on a minute gives the following one).
Date nextMinute(Date after);

} // namespace WorldClockTiming

} // namespace quillabode
