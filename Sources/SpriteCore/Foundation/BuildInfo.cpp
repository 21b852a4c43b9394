/*
 * Reads the build's JSON file afresh on each call, keeping nothing between calls; a failed read,
 * malformed JSON and a non-object value all end as nullopt.
 */
#include "Foundation/BuildInfo.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

namespace quillabode::BuildInfo {

std::optional<Json> load(const std::filesystem::path& file) {
    std::error_code error;
    const auto text = readWholeFile(file, error);
    if (!text) return std::nullopt;
    auto parsed = parseJson(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<Json> dictionary() { return load(Paths::resources() / fileName); }

} // namespace quillabode::BuildInfo
