/*
 * Works out from text alone where an app bundle lies, whether to offer a move and where the copy
 * would go. Locations are first split into standardised components, and one containment test on
 * those lists serves both the classification and the search for the holding volume. The offer
 * rests on the classification, while the destination is only joined from folder names.
 */
#include "Settings/InstallLocation.hpp"

#include <algorithm>

#ifndef QUILLABODE_DEVELOPMENT_IDENTIFIER
#define QUILLABODE_DEVELOPMENT_IDENTIFIER "app.quillabode.Quillabode.development"
#endif

namespace quillabode {

const char* const InstallLocation::developmentBundleIdentifier = QUILLABODE_DEVELOPMENT_IDENTIFIER;

namespace {

/// The standardised components of a file location, "/" first; none when it is not one.
std::optional<std::vector<std::string>> components(const std::string& location) {
    std::string path = location;
    constexpr std::string_view scheme = "file://";
    if (path.rfind(scheme, 0) == 0) path.erase(0, scheme.size());
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> parts{"/"};
    std::size_t start = 1;
    // A trailing slash gives one last empty part, which is skipped: "/a//b/../c/" becomes "/",
    // "a", "c".
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // The root entry stays, so ".." at the root has no effect.
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool inside(const std::vector<std::string>& location, const std::vector<std::string>& folder) {
    // The strict size test keeps a folder from being inside itself and std::equal from reading
    // past the end of the location.
    return folder.size() < location.size() && std::equal(folder.begin(), folder.end(), location.begin());
}

std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

bool InstallLocation::contains(const std::string& location, const std::string& folder) {
    const auto url = components(location);
    const auto base = components(folder);
    return url && base && inside(*url, *base);
}

InstallLocation::Kind InstallLocation::classify(const std::string& bundle, const std::string& home,
                                                const std::vector<std::string>& diskImageVolumes,
                                                const InstallFolders& folders) {
    const auto url = components(bundle);
    if (!url || !components(home)) return InstallLocation::Kind::other;
    // The order settles overlaps: a bundle in an applications folder counts as installed even when
    // its path also has the translocation component, and a volume mounted under the downloads
    // folder is reported as a volume.
    if (contains(bundle, folders.applications)) return InstallLocation::Kind::applications;
    if (contains(bundle, joined(home, folders.userApplications))) return InstallLocation::Kind::userApplications;
    if (std::find(url->begin(), url->end(), folders.translocation) != url->end())
        return InstallLocation::Kind::translocated;
    for (const auto& volume : diskImageVolumes)
        if (contains(bundle, volume)) return InstallLocation::Kind::dmgVolume;
    if (contains(bundle, joined(home, folders.downloads))) return InstallLocation::Kind::downloads;
    return InstallLocation::Kind::other;
}

bool InstallLocation::shouldAsk(const std::string& bundle, const std::string& home,
                                const std::optional<std::string>& bundleIdentifier, const InstallFolders& folders,
                                const std::string& developmentIdentifier) {
    if (!bundleIdentifier || *bundleIdentifier == developmentIdentifier) return false;
    // The volumes can be left out because they are looked at only after both applications folders,
    // so they cannot change this answer.
    const auto location = classify(bundle, home, {}, folders);
    return location != Kind::applications && location != Kind::userApplications;
}

std::string InstallLocation::destination(const std::string& home, bool applicationsWritable,
                                         const InstallFolders& folders) {
    const std::string folder = applicationsWritable ? folders.applications : joined(home, folders.userApplications);
    return joined(folder, "Quillabode.app");
}

std::optional<std::string> InstallLocation::diskImageVolume(const std::string& location,
                                                            const std::vector<std::string>& mountedVolumes) {
    std::optional<std::string> best;
    std::size_t bestDepth = 0;
    for (const auto& volume : mountedVolumes) {
        if (!contains(location, volume)) continue;
        // The containment test has shown that the volume parses, so the optional holds a value.
        // "/" has depth 1 and "/Volumes/A" depth 3.
        const auto depth = components(volume)->size();
        if (!best || depth > bestDepth) {
            best = volume;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace quillabode
