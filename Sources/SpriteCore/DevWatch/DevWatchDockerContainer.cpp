/*
 * Decides which container ids are fit for use and which engine sockets may be talked to. The
 * socket check tests the owner and type flags handed in by the caller, then looks for the path
 * among the candidates built from the home and runtime folders. Both sides are standardized before
 * they are compared.
 */
#include "DevWatch/DevWatchDockerContainer.hpp"

#include "DevWatch/DevWatchSafetyPolicy.hpp"

namespace quillabode {

bool DevWatchDockerContainer::hasSafeID() const {
    if (id.size() != 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::vector<std::string> DevWatchDockerSocketPolicy::candidatePaths(std::string_view homeDirectory,
                                                                    std::string_view runtimeDirectory) {
    std::vector<std::string> paths;
    // A relative, empty or NUL-holding folder adds no paths, so with the runtime folder unset just
    // the two home entries remain.
    if (homeDirectory.starts_with('/') && homeDirectory.find('\0') == std::string_view::npos) {
        paths.push_back(std::string(homeDirectory) + "/.docker/run/docker.sock");
        paths.push_back(std::string(homeDirectory) + "/.docker/desktop/docker.sock");
    }
    if (runtimeDirectory.starts_with('/') && runtimeDirectory.find('\0') == std::string_view::npos) {
        paths.push_back(std::string(runtimeDirectory) + "/docker.sock");
        paths.push_back(std::string(runtimeDirectory) + "/podman/podman.sock");
    }
    return paths;
}

bool DevWatchDockerSocketPolicy::allows(std::string_view path, std::uint32_t ownerUserID, bool isSocket,
                                        bool isSymbolicLink, std::uint32_t currentUserID,
                                        std::string_view homeDirectory, std::string_view runtimeDirectory) {
    if (!homeDirectory.starts_with('/')) return false;
    if (homeDirectory.find('\0') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    // Owner 0 is refused on its own, because the owner test would pass for a root socket when the
    // current user is root.
    if (!isSocket || isSymbolicLink || ownerUserID != currentUserID || ownerUserID == 0) return false;
    const auto standardized = devWatchStandardizedPath(path);
    for (const auto& candidate : candidatePaths(homeDirectory, runtimeDirectory))
        if (devWatchStandardizedPath(candidate) == standardized) return true;
    return false;
}

} // namespace quillabode
