/*
 * Answers the intern's questions about where things are and how it should run, combining fixed
 * paths under the home folder, a stored settings suite and environment lookups. The constructor
 * copies older settings into the suite before any getter can read it. After that, getters work out
 * their answer on each call, so a change to the suite or to the ".env" file shows on the next
 * read. Stored choices win over environment defaults for the model, while program paths come from
 * the environment first and the fixed location second.
 */
#include "Orlek/Config.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RegularFile.hpp"
#include "Orlek/Calendar.hpp"
#include "Orlek/DotEnv.hpp"

#include <array>
#include <cstdlib>
#include <set>

namespace quillabode::orlek {

ConfigPaths ConfigPaths::forHome(const std::filesystem::path& home) {
    ConfigPaths paths;
    paths.home = home;
    paths.root = home / "code/intern-orlek";
    paths.node = home / ".nvm/versions/node/v22.21.1/bin/node";
    paths.claude = home / ".local/bin/claude";
    paths.calScript = paths.root / "brain/cal.mjs";
    paths.logURL = paths.root / "intern.log";
    return paths;
}

std::optional<std::string> processEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

// `suite` is held by reference and has to outlive this object; `legacy` is used during
// construction and not kept.
Config::Config(ConfigPaths paths, SettingsStore& suite, const SettingsStore* legacy, EnvironmentLookup environment)
    : paths_(std::move(paths)), suite_(suite), environment_(std::move(environment)) {
    migrate(legacy);
}

std::filesystem::path Config::suiteFile(std::string_view name) {
    return Paths::configFolder() / (std::string(name) + ".json");
}

void Config::migrate(const SettingsStore* legacy) {
    // A missing flag counts as not migrated, just like false.
    if (suite_.boolean("migrated") == true) return;
    if (legacy) {
        // A value found in the older store overwrites the suite's own; keys absent there leave the
        // suite as it is.
        for (const char* key : {"model", "effort", "calendar", "muted", "h", "x", "y"})
            if (auto value = legacy->value(key)) suite_.set(key, *value);
    }
    // Set even when no older store was given, so one passed on a later start is not copied over
    // newer choices.
    suite_.setBool("migrated", true);
}

std::filesystem::path Config::node() const {
    if (auto path = env("INTERN_NODE")) return *path;
    return paths_.node;
}

std::filesystem::path Config::claude() const {
    if (auto path = env("INTERN_CLAUDE")) return *path;
    return paths_.claude;
}

const TimeZone& Config::zone() const { return internZone(); }

std::optional<std::string> Config::env(std::string_view key) const {
    const std::string name(key);
    if (environment_) {
        // An empty variable counts as unset and falls through to the ".env" file, so exporting
        // NAME= does not hide the file's entry.
        if (auto value = environment_(name); value && !value->empty()) return value;
    }
    std::error_code error;
    const auto text = readWholeFile(paths_.root / ".env", error);
    // An unreadable or absent file simply means the setting is not given, and callers use their
    // defaults.
    if (!text) return std::nullopt;
    return dotEnvValue(*text, key);
}

std::string Config::normalModel() const { return env("BRAIN_MODEL").value_or("sonnet"); }

std::string Config::model() const {
    if (auto stored = suite_.string("model")) return *stored;
    return normalModel();
}

std::string Config::effort() const { return suite_.string("effort").value_or("low"); }

bool Config::isAccountName(std::string_view account) { return account == "work" || account == "personal"; }

std::string Config::account() const { return suite_.string("calendar") == "personal" ? "personal" : "work"; }

std::optional<std::string> Config::storedAccount() const { return suite_.string("calendar"); }

bool Config::muted() const { return suite_.boolean("muted").value_or(false); }

bool Config::poweredUp() const {
    // The comparison is with the configured normal model, not with "sonnet": with
    // BRAIN_MODEL=opus, a stored "opus" at effort "low" is not powered up, while a stored "sonnet"
    // is.
    const std::string normal = normalModel();
    const std::string current = suite_.string("model").value_or(normal);
    if (current != normal) return true;
    return suite_.string("effort").value_or("low") != "low";
}

bool Config::mailPermission(std::string_view account) const {
    // Checked before the name becomes part of a file name, so no other text can shape the path.
    if (!isAccountName(account)) return false;
    const auto file = paths_.home / ".config/brindlemoor" / ("token-" + std::string(account) + ".json");
    // A pipe or a device in the token's place must neither hold up nor swell this check.
    const auto text = RegularFile::read(file, tokenFileLimit);
    if (!text) return false;
    const auto document = parseJson(*text);
    if (!document || !document->is_object()) return false;
    const Json* scope = json_read::member(*document, "scope");
    if (!scope || !scope->is_string()) return false;
    static const std::array<std::string, 3> mailScopes = {"https://www.googleapis.com/auth/gmail.readonly",
                                                          "https://www.googleapis.com/auth/gmail.modify",
                                                          "https://mail.google.com/"};
    const std::string& scopes = scope->get_ref<const std::string&>();
    std::size_t start = 0;
    // Scopes are separated by spaces and compared whole, so a longer scope that merely begins like
    // a mail scope does not match. For "openid email", the pieces start at 0 and 7; then start
    // becomes 13, past the size of 12, and the loop ends. Doubled spaces give empty pieces, which
    // are skipped.
    while (start <= scopes.size()) {
        std::size_t end = scopes.find(' ', start);
        if (end == std::string::npos) end = scopes.size();
        const std::string piece = scopes.substr(start, end - start);
        for (const auto& mail : mailScopes)
            if (!piece.empty() && piece == mail) return true;
        start = end + 1;
    }
    return false;
}

} // namespace quillabode::orlek
