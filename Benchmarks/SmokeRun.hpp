#pragma once

// The test suite runs every benchmark once, only to keep it working (QUILLABODE_BENCHMARK_SMOKE=1); there the
// large fixtures shrink, since nobody reads the figures and a sanitized build makes them slow to set up.

#include <cstdlib>
#include <cstring>

namespace quillabode::bench {

inline bool isSmokeRun() {
    const char* value = std::getenv("QUILLABODE_BENCHMARK_SMOKE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The fixture size: `full` when measuring, `smoke` in the test suite's run.
template <typename Number> Number fixtureSize(Number full, Number smoke) { return isSmokeRun() ? smoke : full; }

} // namespace quillabode::bench
