#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// One running container.
struct DevWatchDockerContainer {
    std::string id;
    std::string name;
    std::string image;
    std::vector<std::uint16_t> ports;
    std::optional<std::string> projectDirectory;

    /// Only a full 64-digit lower-case hex id may ever reach a request path.
    bool hasSafeID() const;
    bool operator==(const DevWatchDockerContainer&) const = default;
};

/// Which Docker socket the watch may talk to.
namespace DevWatchDockerSocketPolicy {
/// The engine sockets a user of this system has, in the order they are tried: Docker's per-user socket
/// and Docker Desktop's in the home folder, then rootless Docker's and rootless Podman's in the runtime
/// folder ($XDG_RUNTIME_DIR; left out when it is not an absolute path).
std::vector<std::string> candidatePaths(std::string_view homeDirectory, std::string_view runtimeDirectory);
/// The flags come from the file's own status (not following links). Only a socket of the current user,
/// never root's (talking to a root daemon is as good as being root), at one of the candidate paths.
bool allows(std::string_view path, std::uint32_t ownerUserID, bool isSocket, bool isSymbolicLink,
            std::uint32_t currentUserID, std::string_view homeDirectory, std::string_view runtimeDirectory = {});
} // namespace DevWatchDockerSocketPolicy

} // namespace quillabode
