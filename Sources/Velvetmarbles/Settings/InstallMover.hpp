#pragma once

#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// Copies the running application folder into the user's Applications folder (~/Applications), moves an
/// older copy of the same application there to the Trash, and starts the new copy. Disk images and
/// download quarantine do not exist on this platform, so the copy is started without arguments.
class InstallMover {
public:
    struct Environment {
        /// The running application folder (ApplicationBundle), links not resolved.
        std::filesystem::path bundle;
        std::filesystem::path home;
        /// The running application's identifier.
        std::optional<std::string> bundleIdentifier;
        /// Starts the new copy; must outlive the mover.
        Workspace* workspace = nullptr;
        /// Runs results on the main thread.
        MainThread::Poster poster;
    };

    explicit InstallMover(Environment environment);

    /// The environment of the running process: its application folder (the executable's folder, even when
    /// that is not a complete application folder, so that such a move fails), home and identifier.
    static Environment runningApplication(Workspace& workspace);

    /// Returns at once; the copy runs in the background. The completion runs exactly once, on the main
    /// thread: true when the new copy was started, false on any failure (nothing is shown or logged).
    void move(std::function<void(bool moved)> completion);

    /// Where the copy goes for a home folder: ~/Applications/Quillabode.app.
    static std::filesystem::path destination(const std::filesystem::path& home);
    /// The name of the temporary copy beside the destination: ".Quillabode-install-<UUID>.app".
    static std::string temporaryName();

private:
    Environment environment_;
    SerialQueue queue_{"Quillabode.install"};
};

} // namespace quillabode
