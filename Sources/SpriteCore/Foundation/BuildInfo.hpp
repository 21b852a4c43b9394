#pragma once

#include "Foundation/Json.hpp"

#include <filesystem>
#include <optional>

namespace quillabode {

/// The build's own keys (which optional characters it includes, for example "QBIncludeIntern"), kept
/// in "build-info.json" among the resources. Readers take a key only when its value has the type they
/// expect, so a damaged or hand-edited file falls back to each key's default.
namespace BuildInfo {

/// The file's name inside the resource folder.
inline constexpr const char* fileName = "build-info.json";

/// The JSON object of the file, or nullopt when it is missing, unreadable or not an object.
std::optional<Json> load(const std::filesystem::path& file);

/// load() of the file in Paths::resources().
std::optional<Json> dictionary();

} // namespace BuildInfo

} // namespace quillabode
