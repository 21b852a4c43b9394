#include "Settings/InstallMover.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Trash.hpp"
#include "Platform/LoginItemAutostart.hpp"
#include "Settings/ApplicationBundle.hpp"
#include "Settings/InstallLocation.hpp"

#include <QString>
#include <QUuid>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

/// A move that failed, with the card's sentence and the system's reason for the log.
class MoveFailure : public std::runtime_error {
public:
    MoveFailure(const char* text, const std::string& detail) : std::runtime_error(detail), sentence(text) {}
    const char* sentence;
};

bool outOfSpace(const std::error_code& error) {
    return error == std::errc::no_space_on_device || error.value() == EDQUOT;
}

/// The bytes the entries take, links counted as links.
std::uintmax_t sizeOf(const fs::path& source, const std::vector<std::string>& entries) {
    std::uintmax_t total = 0;
    for (const auto& name : entries) {
        const fs::path path = source / name;
        if (fs::is_symlink(path) || !fs::is_directory(path)) {
            if (fs::is_regular_file(fs::symlink_status(path))) total += fs::file_size(path);
            continue;
        }
        for (fs::recursive_directory_iterator it(path), end; it != end; ++it) {
            if (!it->is_symlink() && it->is_regular_file()) total += it->file_size();
        }
    }
    return total;
}

/// The file work of a move, on the background queue; throws MoveFailure on the first failure.
void install(const fs::path& source, const fs::path& destination, const fs::path& temporary,
             const std::optional<std::string>& ownIdentifier,
             const std::function<std::uintmax_t(const fs::path&)>& freeSpace) {
    std::error_code error;
    if (!fs::is_directory(source, error) || !fs::is_regular_file(ApplicationBundle::executable(source), error) ||
        !fs::is_directory(source / "Resources", error))
        throw MoveFailure(InstallMover::incompleteText, "no complete application folder at " + source.string());
    // A folder cannot be copied into itself: that would never end.
    if (InstallLocation::contains(destination.string(), source.string()) ||
        InstallLocation::contains(temporary.string(), source.string())) {
        throw MoveFailure(InstallMover::copyFailedText, destination.string() + " lies inside " + source.string());
    }
    std::vector<std::string> entries;
    for (const auto& name : InstallMover::ownFiles()) {
        if (fs::symlink_status(source / name, error).type() != fs::file_type::not_found) entries.push_back(name);
    }

    try {
        const std::uintmax_t needed = sizeOf(source, entries);
        fs::create_directories(destination.parent_path());
        // Checked before anything is copied, so that a full disk is never filled to the last byte.
        const fs::path folder = destination.parent_path();
        if ((freeSpace ? freeSpace(folder) : fs::space(folder).available) < needed)
            throw MoveFailure(InstallMover::noRoomText,
                              std::to_string(needed) + " bytes do not fit in " + destination.parent_path().string());
        fs::create_directory(temporary);
        for (const auto& name : entries)
            fs::copy(source / name, temporary / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (const fs::filesystem_error& failure) {
        throw MoveFailure(outOfSpace(failure.code()) ? InstallMover::noRoomText : InstallMover::copyFailedText,
                          failure.what());
    }

    if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
        // Only an older copy of this same application is replaced; anything else stays where it is.
        if (ApplicationBundle::identifier(destination) != ownIdentifier)
            throw MoveFailure(InstallMover::inTheWayText, destination.string() + " is another application");
        try {
            Trash::moveToTrash(destination);
        } catch (const std::exception& failure) {
            throw MoveFailure(InstallMover::copyFailedText, failure.what());
        }
    }
    fs::rename(temporary, destination, error);
    if (error) throw MoveFailure(InstallMover::copyFailedText, destination.string() + ": " + error.message());
}

/// Desktop entry string values escape the backslash and the line breaks; the paths here hold no control
/// characters.
std::string entryString(const std::string& text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

} // namespace

const std::vector<std::string>& InstallMover::ownFiles() {
    // As the install rules install them: the programs, the helpers, the modules and the resources.
    static const std::vector<std::string> files = {
        "quillabode",
        "quillabode-usage",
        "quillabode-agents",
        "quillabode-agents-helper",
        "quillabode-watch",
        "quillabode-assistant",
        "quillabode-now-playing",
        "quillabode-http",
        "libquillabode-audio.so",
        "libquillabode-calendar.so",
        "libquillabode-speech.so",
        "Resources",
    };
    return files;
}

std::string InstallMover::menuEntryName(const std::optional<std::string>& identifier) {
    return (identifier && !identifier->empty() ? *identifier : std::string("quillabode")) + ".desktop";
}

std::optional<std::string> InstallMover::menuEntry(const fs::path& bundle) {
    const fs::path executable = ApplicationBundle::executable(bundle);
    // The same checks as a launch-at-login entry: an absolute path in UTF-8 without control characters.
    if (!LoginItemAutostart::desktopEntry(executable)) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillabode\n"
           "GenericName=Desktop Companions\n"
           "Comment=Pixel-art companions on the desktop, each with a job\n"
           "Exec=" +
           LoginItemAutostart::execValue(executable.string()) +
           "\n"
           "Icon=" +
           entryString((bundle / "Resources" / "icon.png").string()) +
           "\n"
           "Terminal=false\n"
           "Categories=Utility;\n"
           "StartupNotify=false\n";
}

InstallMover::InstallMover(Environment environment) : environment_(std::move(environment)) {}

InstallMover::Environment InstallMover::runningApplication(Workspace& workspace) {
    Environment environment;
    const auto executable = Paths::executable();
    environment.bundle = ApplicationBundle::containing(executable).value_or(executable.parent_path());
    environment.home = Paths::home().value_or(fs::path());
    // An installation under a prefix (bin/ beside share/) is no application folder: it has no identifier here, so
    // it is in place and never offered the move.
    environment.bundleIdentifier = ApplicationBundle::identifier(environment.bundle);
    environment.workspace = &workspace;
    environment.poster = MainThread::poster();
    environment.menuEntries = Paths::dataHome() / "applications";
    return environment;
}

fs::path InstallMover::destination(const fs::path& home) {
    // Only the user's own Applications folder: there is no system-wide one to write to here.
    return InstallLocation::destination(home.string(), false);
}

std::string InstallMover::temporaryName() {
    return ".Quillabode-install-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".app";
}

void InstallMover::move(Completion completion) {
    // Exactly once, whatever path the move takes.
    auto finish = std::make_shared<Completion>(std::move(completion));
    const auto call = [finish](bool moved, const std::string& failure) {
        if (auto pending = std::exchange(*finish, nullptr)) pending(moved, failure);
    };

    const fs::path source = environment_.bundle;
    const fs::path home = environment_.home;
    const auto identifier = environment_.bundleIdentifier;
    const fs::path menuEntries = environment_.menuEntries;
    const auto freeSpace = environment_.freeSpace;
    Workspace* workspace = environment_.workspace;
    const auto poster = environment_.poster ? environment_.poster : MainThread::poster();
    if (!poster) {
        call(false, copyFailedText);
        return;
    }

    queue_.async([source, home, identifier, menuEntries, freeSpace, workspace, poster, call] {
        std::string failure;
        fs::path target;
        fs::path temporary;
        try {
            if (home.empty() || !home.is_absolute()) throw MoveFailure(copyFailedText, "no home folder");
            target = destination(home);
            temporary = target.parent_path() / temporaryName();
            install(source, target, temporary, identifier, freeSpace);
        } catch (const MoveFailure& error) {
            failure = error.sentence;
            Log::error(std::string("Quillabode could not be moved: ") + error.what());
        } catch (const std::exception& error) {
            failure = copyFailedText;
            Log::error(std::string("Quillabode could not be moved: ") + error.what());
        }
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
        }
        if (failure.empty() && !menuEntries.empty()) {
            // The desktop's menu starts the moved copy from now on; without the entry the move still holds.
            try {
                if (const auto text = menuEntry(target))
                    writeFileAtomically(menuEntries / menuEntryName(identifier), *text, ownFileOptions(0644));
            } catch (const std::exception& error) {
                Log::error(std::string("The moved Quillabode is not in the application menu: ") + error.what());
            }
        }
        poster([failure, target, workspace, call] {
            if (!failure.empty() || workspace == nullptr) {
                call(false, failure.empty() ? notStartedText : failure);
                return;
            }
            workspace->openApplication(ApplicationBundle::executable(target), {}, [call](bool started) {
                call(started, started ? std::string() : std::string(notStartedText));
            });
        });
    });
}

} // namespace quillabode
