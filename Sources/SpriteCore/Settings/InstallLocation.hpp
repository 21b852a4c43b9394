#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// The folder names the rules use; the defaults are the usual ones.
struct InstallFolders {
    /// The system-wide applications folder.
    std::string applications = "/Applications";
    /// The user's applications folder, inside the home folder.
    std::string userApplications = "Applications";
    /// The downloads folder, inside the home folder.
    std::string downloads = "Downloads";
    /// The path component of a bundle the system runs from a translocation folder.
    std::string translocation = "AppTranslocation";
};

/// Where the running application lies, and whether to offer moving it into an Applications folder.
/// Pure: nothing here touches the file system.
///
/// Locations are texts: an absolute path, or a "file://" address, is a file location; anything else
/// (another scheme, a relative path) is not, and is never inside anything. Paths are standardised
/// ("." and ".." removed, links not resolved) and compared component by component, case-sensitively.
struct InstallLocation {
    /// In this order: the first two count as installed.
    enum class Kind { applications, userApplications, dmgVolume, translocated, downloads, other };

    /// The bundle identifier of local development builds; they are never offered the move.
    static const char* const developmentBundleIdentifier;

    static Kind classify(const std::string& bundle, const std::string& home,
                         const std::vector<std::string>& diskImageVolumes, const InstallFolders& folders = {});

    /// False without an identifier and for development builds; otherwise true unless the bundle is in
    /// one of the two applications folders.
    static bool shouldAsk(const std::string& bundle, const std::string& home,
                          const std::optional<std::string>& bundleIdentifier, const InstallFolders& folders = {},
                          const std::string& developmentIdentifier = developmentBundleIdentifier);

    /// Where the moved copy goes: "Quillabode.app" in the system folder when it is writable, else in
    /// the user's applications folder.
    static std::string destination(const std::string& home, bool applicationsWritable,
                                   const InstallFolders& folders = {});

    /// The most deeply nested volume that holds the location (the earliest on a tie), or none.
    static std::optional<std::string> diskImageVolume(const std::string& location,
                                                      const std::vector<std::string>& mountedVolumes);

    /// Whether the location lies strictly inside the folder.
    static bool contains(const std::string& location, const std::string& folder);
};

} // namespace quillabode
