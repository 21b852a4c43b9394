#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// File helpers shared by the two installers of the meter.
namespace DodiAgentFiles {

/// The file's bytes, or nullopt when it does not exist. Throws FileError for any other failure.
std::optional<std::string> readIfPresent(const std::filesystem::path& path);
/// The file's bytes, or "{}" and a newline when it does not exist.
std::string readSettings(const std::filesystem::path& path);
/// Replaces a file the user owns: through a symbolic link onto its target, keeping the target's mode (or
/// `newMode` when there is no file yet). Throws FileError.
void writeKeepingMode(const std::filesystem::path& path, std::string_view bytes, unsigned newMode);
/// The folder holding our installed programs and data, from the user's data folder.
std::filesystem::path standardSupport();
/// The helper program beside the running one, which the installed scripts start.
std::filesystem::path standardHelper();
/// The program earlier versions installed as the scripts' helper, beside the running one; it still serves them.
std::filesystem::path earlierHelper();

} // namespace DodiAgentFiles

} // namespace quillabode
