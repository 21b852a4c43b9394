/*
 * Maps each agent to its name and to the folder of its logs under the user's home.
 */
#include "Dodi/DodiProvider.hpp"

namespace quillabode {

std::string_view toString(DodiProvider provider) {
    switch (provider) {
    case DodiProvider::claude: return "claude";
    case DodiProvider::codex: return "codex";
    }
    return "claude";
}

// Matching is exact, so "Claude" with a capital gives nullopt.
std::optional<DodiProvider> dodiProviderFromString(std::string_view raw) {
    for (auto provider : {DodiProvider::claude, DodiProvider::codex}) {
        if (toString(provider) == raw) return provider;
    }
    return std::nullopt;
}

std::string_view logFolder(DodiProvider provider) {
    switch (provider) {
    case DodiProvider::claude: return ".claude/projects";
    case DodiProvider::codex: return ".codex/sessions";
    }
    return ".claude/projects";
}

std::filesystem::path logFolderURL(DodiProvider provider, const std::filesystem::path& home) {
    // logFolder must stay relative: joined with an absolute path, home would be dropped from the
    // result.
    return home / logFolder(provider) / "";
}

} // namespace quillabode
