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
/// The flags come from the file's own status (not following links).
bool allows(std::string_view path, std::uint32_t ownerUserID, bool isSocket, bool isSymbolicLink,
            std::uint32_t currentUserID, std::string_view homeDirectory);
} // namespace DevWatchDockerSocketPolicy

} // namespace quillabode
