/*
 * Adds Dodi's hooks to the Claude or Codex settings and takes them out again, with a backup record
 * in the support folder as the mark of being connected. connect writes the record, then the
 * script, then the merged settings; disconnect restores the settings, neutralises the script and
 * removes the record last, so a run cut short in between leaves the record a later disconnect
 * needs. The record keeps the settings text from before and after along with the script, and
 * updateScript and disconnect compare these with the files to tell our content from later edits.
 */
#include "Dodi/DodiAgentConnector.hpp"

#include "Dodi/DodiAgentFiles.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Dodi/DodiHookSettings.hpp"
#include "Dodi/DodiShellQuoting.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

namespace fs = std::filesystem;
namespace H = DodiHookSettings;

namespace {

// What connect found and what it wrote. decodeBackup fills it by position, so the field order
// matters there.
struct Backup {
    std::string original;
    std::string installed;
    // Tells a missing settings file from a real one, as original holds an empty JSON object in the
    // first case.
    bool existed = false;
    std::string command;
    // The script bytes last installed, compared with the file to notice edits.
    std::string script;
    bool includeProject = false;
};

class BackupError : public std::runtime_error {
public:
    BackupError() : std::runtime_error("Dodi's hook backup could not be read: it is not the expected JSON document.") {}
};

// The settings and script go in as Base64, so their bytes come back exactly, whatever they
// contain.
std::string encodeBackup(const Backup& backup) {
    Json object = {{"original", Base64::encode(backup.original)},
                   {"installed", Base64::encode(backup.installed)},
                   {"existed", backup.existed},
                   {"command", backup.command},
                   {"script", Base64::encode(backup.script)},
                   {"includeProject", backup.includeProject}};
    return encodeJson(object, JsonStyle::compact);
}

// A missing key, a wrong type or bad Base64 throws, so callers never get a partly filled record.
Backup decodeBackup(std::string_view bytes) {
    const auto document = parseJson(bytes);
    if (!document || !document->is_object()) throw BackupError();
    auto text = [&](const char* key) {
        const auto value = json_read::string(document->value(key, Json()));
        if (!value) throw BackupError();
        return *value;
    };
    auto data = [&](const char* key) {
        const auto value = Base64::decode(text(key));
        if (!value) throw BackupError();
        return *value;
    };
    auto flag = [&](const char* key) {
        const auto value = json_read::boolean(document->value(key, Json()));
        if (!value) throw BackupError();
        return *value;
    };
    return {data("original"), data("installed"), flag("existed"),
            text("command"),  data("script"),    flag("includeProject")};
}

void setMode(const fs::path& path, unsigned mode) {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        const std::error_code error(errno, std::generic_category());
        throw FileError("Could not set the permissions of " + path.string() + ": " + error.message(), error);
    }
}

void removeFile(const fs::path& path) {
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const std::error_code error(errno, std::generic_category());
        throw FileError("Could not remove " + path.string() + ": " + error.message(), error);
    }
}

// Expects the shape H::object has accepted: at throws for a group without "hooks". Handlers
// without a command are passed over.
bool holdsCommand(const Json& document, const std::string& command) {
    const auto hooks = document.find("hooks");
    if (hooks == document.end() || !hooks->is_object()) return false;
    for (const auto& groups : *hooks)
        for (const auto& group : groups)
            for (const auto& handler : group.at("hooks")) {
                const auto it = handler.find("command");
                if (it != handler.end() && it->is_string() && it->get_ref<const std::string&>() == command) return true;
            }
    return false;
}

} // namespace

DodiAgentConnector::DodiAgentConnector(fs::path home, DodiProvider agent, fs::path support, fs::path helper)
    : home_(std::move(home)), agent_(agent), support_(std::move(support)), helper_(std::move(helper)) {}

DodiAgentConnector DodiAgentConnector::standard(DodiProvider agent) {
    return DodiAgentConnector(Paths::home().value_or(fs::path("/")), agent, DodiAgentFiles::standardSupport(),
                              DodiAgentFiles::standardHelper());
}

fs::path DodiAgentConnector::settings() const {
    return agent_ == DodiProvider::claude ? home_ / ".claude" / "settings.json" : home_ / ".codex" / "hooks.json";
}

fs::path DodiAgentConnector::script() const {
    return support_ / ("dodi-" + std::string(toString(agent_)) + "-hook.sh");
}

fs::path DodiAgentConnector::backup() const {
    return support_ / ("dodi-" + std::string(toString(agent_)) + "-hooks-backup.json");
}

std::string DodiAgentConnector::command() const { return DodiShellQuoting::quoted(script().string()); }

bool DodiAgentConnector::connected() const {
    struct stat info {};
    // Asks just whether the directory entry exists. The record may still fail to decode, and the
    // settings are not looked at.
    return ::lstat(backup().c_str(), &info) == 0;
}

bool DodiAgentConnector::includesProject() const {
    try {
        const auto bytes = DodiAgentFiles::readIfPresent(backup());
        return bytes && decodeBackup(*bytes).includeProject;
    } catch (const std::exception&) {
        // A record that cannot be read or decoded counts as no project, not as an error.
        return false;
    }
}

void DodiAgentConnector::step(std::string_view name) const {
    if (observer_) observer_(name);
}

void DodiAgentConnector::removeStaleFiles() const {
    removeStaleTemporaryFiles(backup(), staleTemporaryFileSeconds, false);
    removeStaleTemporaryFiles(script(), staleTemporaryFileSeconds, false);
}

void DodiAgentConnector::connect(bool includeProject) const {
    removeStaleFiles();
    if (const auto existing = DodiAgentFiles::readIfPresent(backup())) {
        // Decoded just so that a damaged record throws. With a good one connect changes nothing,
        // even if includeProject differs from the recorded choice.
        decodeBackup(*existing);
        return;
    }
    const auto present = DodiAgentFiles::readIfPresent(settings());
    const bool existed = present.has_value();
    const std::string original = present.value_or("{}\n");
    const Json document = H::object(original);
    const std::string command = this->command();
    // Our command without a record means the settings from before are unknown. Going on would back
    // up our own hooks as the user's original.
    if (holdsCommand(document, command)) throw H::Error(H::Failure::missingBackup);
    // The merged text and the script are worked out before the first write, so an error in either
    // leaves no record behind.
    const std::string merged = H::merge(original, agent_, command);
    const std::string scriptBytes = DodiAgentHook::script(agent_, includeProject, support_, helper_);

    if (const auto current = DodiAgentFiles::readIfPresent(script())) {
        // A script of ours with the other project choice was left by a connect that failed; it is not an edit.
        const bool ours = *current == scriptBytes || *current == DodiAgentHook::neutralScript ||
                          *current == DodiAgentHook::script(agent_, !includeProject, support_, helper_);
        if (!ours) throw H::Error(H::Failure::editedHelper);
    }
    createFolders(support_, 0700);
    // Whatever mode an existing folder had, it is now open to its owner alone.
    setMode(support_, 0700);
    createFolders(settings().parent_path(), 0700);

    const Backup record{original, merged, existed, command, scriptBytes, includeProject};
    writeFileAtomically(backup(), encodeBackup(record), ownFileOptions(0600));

    try {
        step("script");
        writeFileAtomically(script(), scriptBytes, ownFileOptions(0700));
        step("reread");
        if (DodiAgentFiles::readSettings(settings()) != original) throw H::Error(H::Failure::changed);
        step("settings");
        DodiAgentFiles::writeKeepingMode(settings(), merged, 0600);
    } catch (...) {
        // Finds out how far the failed attempt got. If the settings already hold the merged text,
        // the record must stay, since disconnect needs it; otherwise it is dropped. Settings that
        // cannot be read count as not merged.
        bool hooksInPlace = false;
        try {
            hooksInPlace = DodiAgentFiles::readSettings(settings()) == merged;
        } catch (...) {
        }
        if (!hooksInPlace) {
            ::unlink(backup().c_str());
            // A live script without a backup would be refused as edited on the next try.
            try {
                if (DodiAgentFiles::readIfPresent(script()) == scriptBytes)
                    writeFileAtomically(script(), DodiAgentHook::neutralScript, ownFileOptions(0700));
            } catch (...) {
            }
        }
        // Errors during the clean-up are swallowed above, so the caller sees the one that caused
        // the failure.
        throw;
    }
}

bool DodiAgentConnector::updateScript() const {
    const auto bytes = DodiAgentFiles::readIfPresent(backup());
    if (!bytes) return false;
    Backup record = decodeBackup(*bytes);
    // Built with the recorded project choice, so an update does not change what the user agreed
    // to.
    const std::string current = DodiAgentHook::script(agent_, record.includeProject, support_, helper_);
    if (record.script == current) return false;
    // A missing script differs from the recorded one too, so it is not created again here.
    if (DodiAgentFiles::readIfPresent(script()) != record.script) return false;
    // The script first: should the backup's write fail, the new script reads as an edit and is kept, which is
    // harmless; the other order would leave the old script looking edited.
    writeFileAtomically(script(), current, ownFileOptions(0700));
    record.script = current;
    writeFileAtomically(backup(), encodeBackup(record), ownFileOptions(0600));
    return true;
}

void DodiAgentConnector::disconnect() const {
    removeStaleFiles();
    const auto bytes = DodiAgentFiles::readIfPresent(backup());
    if (!bytes) return;
    const Backup record = decodeBackup(*bytes);
    if (const auto current = DodiAgentFiles::readIfPresent(settings())) {
        // A file that became a link meanwhile is written through instead, so its target loses our entries.
        if (!record.existed && *current == record.installed && !fs::is_symlink(settings())) {
            // Reached only if there was no settings file before connecting and its text is still
            // what connect wrote; deleting it brings back that state.
            removeFile(settings());
        } else {
            const auto restored = H::restore(*current, record.original, record.installed, record.command);
            // If restoring changes nothing, the file is not written at all.
            if (restored != *current) {
                step("reread");
                // Both sides are optionals, so a file deleted in the meantime also counts as
                // changed.
                if (DodiAgentFiles::readIfPresent(settings()) != current) throw H::Error(H::Failure::changed);
                step("settings");
                DodiAgentFiles::writeKeepingMode(settings(), restored, 0600);
            }
        }
    }
    // Stays empty when the script is missing or unreadable. It then cannot equal the recorded
    // text, so the script is left alone and disconnecting goes on.
    std::optional<std::string> installedScript;
    try {
        installedScript = DodiAgentFiles::readIfPresent(script());
    } catch (const FileError&) {
    }
    if (installedScript == record.script) {
        // The file remains at its path with the neutral text, which a later connect accepts as
        // ours.
        writeFileAtomically(script(), DodiAgentHook::neutralScript, ownFileOptions(0700));
    }
    // Comes last: if an earlier step throws, the record is still there and disconnect can be run
    // again.
    removeFile(backup());
}

} // namespace quillabode
