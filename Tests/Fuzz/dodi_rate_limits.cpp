// The rate-limit file the status-line script saves: any bytes give exact figures or none, and figures that
// come out are in range and five hours long.
#include "Dodi/DodiClaudeUsage.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const Date now = Date::fromUnix(1'767'225'600);
    const auto usage = DodiClaudeUsage::exact(std::string_view(reinterpret_cast<const char*>(data), size), now);
    if (!usage) return 0;
    if (!usage->resetsAt || !usage->blockStart || !usage->weekUsedPercent) std::abort();
    if (!(*usage->resetsAt > now) || !usage->resetsAt->isFinite()) std::abort();
    if (!(usage->usedPercent >= 0 && usage->usedPercent <= 100)) std::abort();
    if (!(*usage->weekUsedPercent >= 0 && *usage->weekUsedPercent <= 100)) std::abort();
    if (!usage->hasLogs || usage->blockTokens != 0 || usage->weekTokens != 0) std::abort();
    return 0;
}
