#include "DevWatch/DevWatchDockerContainer.hpp"

#include "DevWatch/DevWatchSafetyPolicy.hpp"

namespace quillabode {

bool DevWatchDockerContainer::hasSafeID() const {
    if (id.size() != 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool DevWatchDockerSocketPolicy::allows(std::string_view path, std::uint32_t ownerUserID, bool isSocket,
                                        bool isSymbolicLink, std::uint32_t currentUserID,
                                        std::string_view homeDirectory) {
    if (!homeDirectory.starts_with('/')) return false;
    if (homeDirectory.find('\0') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    if (!isSocket || isSymbolicLink || ownerUserID != currentUserID) return false;
    const auto expected = devWatchStandardizedPath(std::string(homeDirectory) + "/.docker/run/docker.sock");
    return devWatchStandardizedPath(path) == expected;
}

} // namespace quillabode
