#pragma once

#include "Foundation/SettingsStore.hpp"
#include "Foundation/TimeZone.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode::orlek {

/// The sign-in tool's token files are a few kilobytes; one far larger is not its file.
inline constexpr std::size_t tokenFileLimit = 64 * 1024;

/// The intern's fixed locations, all under the user's home folder.
struct ConfigPaths {
    std::filesystem::path home;
    /// home/code/intern-orlek
    std::filesystem::path root;
    /// The Node.js runtime the user's scripts run with.
    std::filesystem::path node;
    /// The Claude Code command-line tool.
    std::filesystem::path claude;
    /// root/brain/cal.mjs
    std::filesystem::path calScript;
    /// root/intern.log
    std::filesystem::path logURL;

    /// The default locations for a home folder.
    static ConfigPaths forHome(const std::filesystem::path& home);
};

/// The process environment as the intern reads it: the value of a name, or nothing.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
/// getenv.
std::optional<std::string> processEnvironment(const std::string& name);

/// The intern's settings: its own defaults suite (migrated once from the older domain), its fixed
/// paths, its time zone, and the two-level lookup of settings in the environment and the ".env" file.
class Config {
public:
    static constexpr const char* suiteName = "com.orlekzevrin.velvetmarbles.intern";
    static constexpr const char* legacySuiteName = "com.orlekzevrin.internorlek";

    /// The suite is migrated from `legacy` (when given) before anything reads it.
    Config(ConfigPaths paths, SettingsStore& suite, const SettingsStore* legacy = nullptr,
           EnvironmentLookup environment = processEnvironment);

    /// The file of a suite beside the application's own defaults: <config folder>/<name>.json.
    static std::filesystem::path suiteFile(std::string_view name);

    SettingsStore& defaults() const { return suite_; }
    const std::filesystem::path& home() const { return paths_.home; }
    const std::filesystem::path& root() const { return paths_.root; }
    /// The Node.js runtime: the setting "INTERN_NODE" when given, else the fixed location.
    std::filesystem::path node() const;
    /// The Claude Code tool: the setting "INTERN_CLAUDE" when given, else the fixed location.
    std::filesystem::path claude() const;
    const std::filesystem::path& calScript() const { return paths_.calScript; }
    const std::filesystem::path& logURL() const { return paths_.logURL; }
    /// "Asia/Kolkata".
    const TimeZone& zone() const;

    /// The setting from the process environment (when not empty), else from root/.env; read afresh
    /// on every call.
    std::optional<std::string> env(std::string_view key) const;

    /// "BRAIN_MODEL", else "sonnet".
    std::string normalModel() const;
    /// The stored "model", else normalModel().
    std::string model() const;
    /// The stored "effort", else "low".
    std::string effort() const;
    /// The selected account, always "work" or "personal": any other stored value reads as "work", so a
    /// damaged value never reaches a file name, an environment variable or a command shown to the user.
    std::string account() const;
    /// The stored "calendar" as written (for the menu's check marks), nullopt when absent.
    std::optional<std::string> storedAccount() const;
    bool muted() const;

    /// The intern runs on anything but its normal brain.
    bool poweredUp() const;
    /// The account's Google sign-in grants reading mail. Only "work" and "personal" are looked up.
    bool mailPermission(std::string_view account) const;

    /// "work" and "personal" are the only account names.
    static bool isAccountName(std::string_view account);

private:
    void migrate(const SettingsStore* legacy);

    ConfigPaths paths_;
    SettingsStore& suite_;
    EnvironmentLookup environment_;
};

} // namespace quillabode::orlek
