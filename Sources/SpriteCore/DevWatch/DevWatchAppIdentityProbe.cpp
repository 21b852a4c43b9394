#include "DevWatch/DevWatchAppIdentityProbe.hpp"

#include "DevWatch/DevWatchSampler.hpp"

#include <unistd.h>

namespace quillabode {

namespace {

std::optional<DevWatchProcessIdentity> identityFrom(const DevWatchSampler& reader, std::int32_t pid) {
    const auto process = reader.unfilteredProcess(pid);
    // A start time of 0 s is no start time.
    if (!process || process->identity.startedAtMicroseconds < 1'000'000) return std::nullopt;
    return process->identity;
}

DevWatchSampler::Options options(const std::filesystem::path& procRoot, std::uint32_t realUserID) {
    DevWatchSampler::Options options;
    options.procRoot = procRoot;
    options.currentUserID = realUserID;
    return options;
}

} // namespace

std::optional<DevWatchProcessIdentity> DevWatchAppIdentityProbe::identity(std::int32_t pid) {
    const auto realUserID = ::getuid();
    if (realUserID == 0 || pid < 100) return std::nullopt;
    // Built once: the boot time is read a single time, as the sampler's is.
    static const DevWatchSampler reader(options("/proc", realUserID));
    return identityFrom(reader, pid);
}

std::optional<DevWatchProcessIdentity>
DevWatchAppIdentityProbe::identity(std::int32_t pid, const std::filesystem::path& procRoot, std::uint32_t realUserID) {
    if (realUserID == 0 || pid < 100) return std::nullopt;
    return identityFrom(DevWatchSampler(options(procRoot, realUserID)), pid);
}

} // namespace quillabode
