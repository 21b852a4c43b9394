#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillabode {

/// Where our files live, following the XDG base directories. Every path honours $HOME and the
/// XDG variables, so tests run against a temporary home.
namespace Paths {

/// $HOME, else the password database's home folder; nullopt when neither exists.
std::optional<std::filesystem::path> home();

/// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path configHome();
/// $XDG_DATA_HOME when absolute, else ~/.local/share. Stands where the user's Application Support is.
std::filesystem::path dataHome();
/// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::filesystem::path cacheHome();

/// Our own settings folder: configHome()/Quillabode.
std::filesystem::path configFolder();
/// The user defaults document: configFolder()/defaults.json.
std::filesystem::path settingsFile();
/// The Application Support stand-in: dataHome().
std::filesystem::path applicationSupport();

/// The bundled resources: $QUILLABODE_RESOURCES when set, else "Resources" beside the executable,
/// else ../share/quillabode/Resources from the executable's folder.
std::filesystem::path resources();

/// A loadable module of ours: beside the executable when it is there (a build, or an unpacked application
/// folder), else in ../lib/quillabode from the executable's folder (an installation under a prefix).
std::filesystem::path module(const std::string& fileName);
/// The same for another executable.
std::filesystem::path module(const std::string& fileName, const std::filesystem::path& executable);

/// A helper program of ours, for the given executable: beside it when it is there (a build), else in
/// ../libexec/quillabode from its folder (an installation under a prefix).
std::filesystem::path helper(const std::string& fileName, const std::filesystem::path& executable);

/// The running executable's path (/proc/self/exe).
std::filesystem::path executable();

} // namespace Paths

} // namespace quillabode
