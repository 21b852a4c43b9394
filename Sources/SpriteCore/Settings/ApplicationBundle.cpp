/*
 * Recognises an application folder by the "Resources" folder beside the executable and reads its
 * identifier from the build information. File system errors are received in an error_code and end
 * as nullopt.
 */
#include "Settings/ApplicationBundle.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

namespace quillabode::ApplicationBundle {

namespace fs = std::filesystem;

std::optional<fs::path> containing(const fs::path& executable) {
    std::error_code error;
    const auto folder = executable.parent_path();
    // A bare file name has an empty parent; without the first test, "Resources" would be looked up
    // in the current directory.
    if (folder.empty() || !fs::is_directory(folder / "Resources", error)) return std::nullopt;
    return folder;
}

std::optional<std::string> identifier(const fs::path& bundle) {
    std::error_code error;
    if (!fs::is_directory(bundle, error)) return std::nullopt;
    const auto text = readWholeFile(bundle / infoFile, error);
    if (!text) return std::nullopt;
    const auto info = parseJson(*text);
    if (!info || !info->is_object()) return std::nullopt;
    const auto found = info->find(identifierEntry);
    // The type test must come first, since get_ref throws on a value that is not a string.
    if (found == info->end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

fs::path executable(const fs::path& bundle) { return bundle / executableName; }

} // namespace quillabode::ApplicationBundle
