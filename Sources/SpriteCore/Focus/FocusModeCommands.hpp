#pragma once

#include "Foundation/ProcessRunner.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

enum class FocusModeInstallError {
    /// Neither dunst nor GNOME's notification settings are there to switch.
    unsupportedDesktop,
    /// The default commands are missing from the application's resources.
    missingDefaults,
    /// The folder or a command could not be written.
    couldNotWrite,
};

/// The sentence shown for the error.
std::string_view message(FocusModeInstallError error);

/// The Focus link's commands: executables named "Quillabode Focus On" and "Quillabode Focus Off"
/// in a private folder ($XDG_CONFIG_HOME/Quillabode/focus-shortcuts, mode 0700). Anyone who can
/// write there could run code as the user, so a command runs only when the folder and the file
/// belong to the user and nobody else can write them, and the file is a regular executable file.
class FocusModeCommands {
public:
    /// The default folder and the defaults bundled in the resources ("focus-shortcuts").
    FocusModeCommands();
    FocusModeCommands(std::filesystem::path folder, std::filesystem::path bundled);
    virtual ~FocusModeCommands() = default;

    static std::filesystem::path defaultFolder();
    const std::filesystem::path& folder() const { return folder_; }

    /// Runs the named command without arguments or input, standard error discarded. Its output
    /// (invalid UTF-8 replaced) when it exits with status 0 within the timeout; nullopt when it is
    /// missing or not trusted, fails, runs too long or is cancelled.
    virtual std::optional<std::string> run(std::string_view name, double timeout,
                                           const ProcessCancellation* cancellation = nullptr) const;

    /// The names of the commands that would run, one a line, sorted.
    virtual std::string list() const;

    /// Installs the bundled default for each of the two names that has no trusted command yet (an
    /// untrusted file in the way is set aside, never deleted). nullopt on success.
    virtual std::optional<FocusModeInstallError> install() const;

    /// Why the named command would not run; nullopt when it would.
    std::optional<std::string> distrust(std::string_view name) const;

private:
    std::optional<std::string> distrustFolder() const;

    std::filesystem::path folder_;
    std::filesystem::path bundled_;
};

} // namespace quillabode
