#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillabode {

/// The two coding agents whose usage the meter reads.
enum class DodiProvider { claude, codex };

std::string_view toString(DodiProvider provider);
std::optional<DodiProvider> dodiProviderFromString(std::string_view raw);

/// The agent's log folder, relative to the home folder.
std::string_view logFolder(DodiProvider provider);
/// The agent's log folder under the given home folder.
std::filesystem::path logFolderURL(DodiProvider provider, const std::filesystem::path& home);

} // namespace quillabode
