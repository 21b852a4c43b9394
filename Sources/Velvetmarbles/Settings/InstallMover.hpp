#pragma once

#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// Copies the running application's own files into the user's Applications folder (~/Applications), moves
/// an older copy of the same application there to the Trash, adds the copy to the desktop's application
/// menu, and starts it. Disk images and download quarantine do not exist on this platform, so the copy is
/// started without arguments.
class InstallMover {
public:
    /// The files of an application folder that are the application's: what an installation installs
    /// (the programs, the helpers, the loadable modules and the resources). Nothing else beside the
    /// program is copied: it may lie loose among the user's files.
    static const std::vector<std::string>& ownFiles();

    /// Why a move failed, as the card says it.
    static constexpr const char* incompleteText = "Some of my files are missing here.";
    static constexpr const char* noRoomText = "Not enough free space there for me.";
    static constexpr const char* inTheWayText = "Something else there has my name.";
    static constexpr const char* copyFailedText = "I could not copy myself there.";
    static constexpr const char* notStartedText = "I moved, but my new copy did not start.";

    /// Called with true when the new copy was started; else with false and why, as the card says it.
    using Completion = std::function<void(bool moved, const std::string& failure)>;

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
        /// The user's folder of menu entries, where the moved copy's entry goes; none when empty.
        std::filesystem::path menuEntries;
        /// The bytes free for the user in a folder; the file system's own count when not set.
        std::function<std::uintmax_t(const std::filesystem::path&)> freeSpace;
    };

    explicit InstallMover(Environment environment);

    /// The environment of the running process: its application folder (the executable's folder, even when
    /// that is not a complete application folder, so that such a move fails), home and identifier.
    static Environment runningApplication(Workspace& workspace);

    /// Returns at once; the copy runs in the background. The completion runs exactly once, on the main
    /// thread: true when the new copy was started, false and the reason on any failure.
    void move(Completion completion);

    /// Where the copy goes for a home folder: ~/Applications/Quillabode.app.
    static std::filesystem::path destination(const std::filesystem::path& home);
    /// The name of the temporary copy beside the destination: ".Quillabode-install-<UUID>.app".
    static std::string temporaryName();
    /// The menu entry's file name for an application identifier: "<identifier>.desktop", so that it takes
    /// the place of an installed entry of the same application.
    static std::string menuEntryName(const std::optional<std::string>& identifier);
    /// The menu entry's text for a moved copy; none when its path cannot be written into one.
    static std::optional<std::string> menuEntry(const std::filesystem::path& bundle);

private:
    Environment environment_;
    SerialQueue queue_{"Quillabode.install"};
};

} // namespace quillabode
