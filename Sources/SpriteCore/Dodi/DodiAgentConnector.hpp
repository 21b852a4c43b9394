#pragma once

#include "Dodi/DodiProvider.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quillabode {

/// Connects the meter to one coding agent by installing the hook script and merging hook entries that run it
/// into the agent's settings, and takes exactly those entries out again. Every call reads the files afresh.
class DodiAgentConnector {
public:
    /// `support` is the meter's support folder (the events file, the scripts and their backups); `helper`
    /// the program the hook script hands each event to.
    DodiAgentConnector(std::filesystem::path home, DodiProvider agent, std::filesystem::path support,
                       std::filesystem::path helper);
    /// The user's home, our data folder and the helper beside the running program.
    static DodiAgentConnector standard(DodiProvider agent);

    const std::filesystem::path& home() const { return home_; }
    DodiProvider agent() const { return agent_; }
    const std::filesystem::path& support() const { return support_; }
    std::filesystem::path settings() const;
    std::filesystem::path script() const;
    /// The text the hook entries run: the script's path in single quotes.
    std::string command() const;

    /// True exactly when the backup file exists.
    bool connected() const;
    /// The backup's project choice; false when it cannot be read.
    bool includesProject() const;

    /// Installs the hooks. Throws DodiHookSettings::Error, DodiHookSettings::ParseError or FileError.
    void connect(bool includeProject) const;
    /// Removes them and leaves a script that does nothing.
    void disconnect() const;
    /// While connected, replaces a hook script that an earlier version installed (still exactly as installed)
    /// by today's script with the same project choice, and records it in the backup. An edited or missing
    /// script is left alone. True when the script was replaced. Throws FileError or the backup's error.
    bool updateScript() const;

    /// Removes the temporary files of the backup and script that a killed connect or disconnect left.
    void removeStaleFiles() const;

    /// Called with a step's name ("script", "reread", "settings") right before that step: lets a test write
    /// the settings file in between, or fail the step by throwing.
    void setStepObserver(std::function<void(std::string_view step)> observer) { observer_ = std::move(observer); }

private:
    std::filesystem::path backup() const;
    void step(std::string_view name) const;
    std::filesystem::path home_;
    DodiProvider agent_;
    std::filesystem::path support_;
    std::filesystem::path helper_;
    std::function<void(std::string_view)> observer_;
};

} // namespace quillabode
