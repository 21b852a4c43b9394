#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillabode {

/// A self-contained application folder: the executable with its "Resources" folder beside it, as a
/// downloaded copy is unpacked ("Quillabode.app"). An installation spread over bin/ and share/ is not one
/// and is never moved.
namespace ApplicationBundle {

/// The executable's name inside the folder.
inline constexpr const char* executableName = "quillabode";
/// The build information inside the folder, and its entry with the application's identifier.
inline constexpr const char* infoFile = "Resources/build-info.json";
inline constexpr const char* identifierEntry = "CFBundleIdentifier";

/// The folder of the executable when it holds a "Resources" folder; nullopt otherwise.
std::optional<std::filesystem::path> containing(const std::filesystem::path& executable);

/// The identifier in the folder's build information; nullopt when the folder is not a readable
/// application folder or names none.
std::optional<std::string> identifier(const std::filesystem::path& bundle);

std::filesystem::path executable(const std::filesystem::path& bundle);

} // namespace ApplicationBundle

} // namespace quillabode
