#pragma once

#include "Foundation/Json.hpp"

#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Installs a script as Claude Code's status-line command that saves the account's rate limits for the meter
/// and prints the model's name, or the output of the user's own status line, which it wraps.
class ClaudeStatusLineConnector {
public:
    struct Status {
        enum class Kind { notConnected, connected, connectedWrapping };
        Kind kind = Kind::notConnected;
        /// The user's own command (connectedWrapping).
        std::string wrapped;
        bool operator==(const Status&) const = default;
    };

    enum class Failure { invalidSettings, unsupportedStatusLine, missingBackup, changed };

    class ConnectionError : public std::runtime_error {
    public:
        ConnectionError(Failure failure, std::string fileName = {});
        Failure failure() const { return failure_; }
        const std::string& fileName() const { return fileName_; }

    private:
        Failure failure_;
        std::string fileName_;
    };

    /// `rateLimits` is the file the script saves the limits to; `helper` the program that does the work.
    ClaudeStatusLineConnector(std::filesystem::path home, std::filesystem::path rateLimits,
                              std::filesystem::path helper);
    static ClaudeStatusLineConnector standard();

    std::filesystem::path settings() const;
    std::filesystem::path script() const;
    std::filesystem::path backup() const;

    /// Read from the settings file on every call. Throws ConnectionError or FileError.
    Status status() const;
    void connect() const;
    void disconnect() const;
    /// While connected, replaces a status-line script that names one of `earlierHelpers`, or a helper that no
    /// longer exists (a deleted build or an earlier installation), and is otherwise exactly as installed by
    /// today's script. Anything else (an edit, no script) is left alone. True when the script was replaced.
    /// Throws ConnectionError or FileError.
    bool updateScript(const std::vector<std::filesystem::path>& earlierHelpers) const;

    /// Removes the temporary files that a killed connect or disconnect left beside the settings, the backup
    /// and the script.
    void removeStaleFiles() const;

    /// The script's text for these places.
    std::string scriptText() const;
    /// Whether the text is our script, unedited, for a helper that does not exist.
    bool namesMissingHelper(const std::string& installed) const;
    /// The same with another helper.
    std::string scriptText(const std::filesystem::path& helper) const;
    /// The status of a settings object.
    Status classify(const Json& settings) const;

    /// Called with "reread" right before the settings are read again for the final compare.
    void setStepObserver(std::function<void(std::string_view step)> observer) { observer_ = std::move(observer); }

    /// The helper's status-line run: reads the whole input, saves the two limits to `rateLimits`, then prints
    /// the model's name (no arguments) or runs the first argument with the same input. Returns the exit status.
    static int run(std::istream& input, const std::filesystem::path& rateLimits,
                   const std::vector<std::string>& arguments);
    /// The rate-limit file's text for a status input.
    static std::string rateLimitsText(std::string_view input, long long savedAt);
    /// The input's model display name, or an empty text.
    static std::string displayName(std::string_view input);

private:
    std::string installedCommand(const std::optional<std::string>& wrapped) const;

    std::filesystem::path home_;
    std::filesystem::path rateLimits_;
    std::filesystem::path helper_;
    std::function<void(std::string_view)> observer_;
};

} // namespace quillabode
