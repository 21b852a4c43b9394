#include "Settings/InstallMover.hpp"

#include "Foundation/Paths.hpp"
#include "Foundation/Trash.hpp"
#include "Settings/ApplicationBundle.hpp"
#include "Settings/InstallLocation.hpp"

#include <QString>
#include <QUuid>

#include <memory>
#include <system_error>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

/// The file work of a move, on the background queue; throws on the first failure.
void install(const fs::path& source, const fs::path& destination, const fs::path& temporary,
             const std::optional<std::string>& ownIdentifier) {
    std::error_code error;
    if (!fs::is_directory(source, error)) throw std::system_error(std::make_error_code(std::errc::not_a_directory));
    // A folder cannot be copied into itself: that would never end.
    if (InstallLocation::contains(destination.string(), source.string()) ||
        InstallLocation::contains(temporary.string(), source.string())) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    }

    fs::create_directories(destination.parent_path());
    fs::copy(source, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
        // Only an older copy of this same application is replaced; anything else stays where it is.
        if (ApplicationBundle::identifier(destination) != ownIdentifier) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        Trash::moveToTrash(destination);
    }
    fs::rename(temporary, destination);
}

} // namespace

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
    return environment;
}

fs::path InstallMover::destination(const fs::path& home) {
    // Only the user's own Applications folder: there is no system-wide one to write to here.
    return InstallLocation::destination(home.string(), false);
}

std::string InstallMover::temporaryName() {
    return ".Quillabode-install-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".app";
}

void InstallMover::move(std::function<void(bool moved)> completion) {
    // Exactly once, whatever path the move takes.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(completion));
    const auto call = [finish](bool moved) {
        if (auto pending = std::exchange(*finish, nullptr)) pending(moved);
    };

    const fs::path source = environment_.bundle;
    const fs::path home = environment_.home;
    const auto identifier = environment_.bundleIdentifier;
    Workspace* workspace = environment_.workspace;
    const auto poster = environment_.poster ? environment_.poster : MainThread::poster();
    if (!poster) {
        call(false);
        return;
    }

    queue_.async([source, home, identifier, workspace, poster, call] {
        bool installed = false;
        fs::path target;
        fs::path temporary;
        try {
            if (home.empty() || !home.is_absolute())
                throw std::system_error(std::make_error_code(std::errc::invalid_argument));
            target = destination(home);
            temporary = target.parent_path() / temporaryName();
            install(source, target, temporary, identifier);
            installed = true;
        } catch (const std::exception&) {
            installed = false;
        }
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
        }
        poster([installed, target, workspace, call] {
            if (!installed || workspace == nullptr) {
                call(false);
                return;
            }
            workspace->openApplication(ApplicationBundle::executable(target), {},
                                       [call](bool started) { call(started); });
        });
    });
}

} // namespace quillabode
