#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// The text rules the hook's helper and the meter share. Kept free of ICU and the other large libraries, so
/// the helper that every hooked event starts loads little.
namespace DodiAgentText {

/// Editors that open a project folder; their variant identifiers count as the editor itself.
inline constexpr std::array<std::string_view, 4> editorFamily = {"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders",
                                                                 "com.todesktop.230313mzl4w4u92",
                                                                 "com.exafunction.windsurf"};

/// A folder path or name without control or format characters: at most 1,024 bytes of valid UTF-8; a name
/// without "/" at most 160 bytes.
bool validDirectoryMetadata(std::string_view text);
/// The editor family's identifier for a variant of it, else the identifier itself.
std::string canonicalBundleID(std::string_view id);
/// "/dev/ttyX…" or "/dev/pts/N" for a device name without surrounding white space, else nullopt.
std::optional<std::string> parseTrimmedTTY(std::string_view name);

} // namespace DodiAgentText

} // namespace quillabode
