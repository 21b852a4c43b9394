/*
 * Points Claude Code's status line at a generated shell script, and handles the run that the
 * script starts in the helper. connect backs up the settings bytes, writes the script and then
 * changes the statusLine entry, passing a user's earlier command to the script as a quoted
 * argument; disconnect puts the saved entry back. The connection is recognised by the command text
 * alone, so installedCommand and classify must agree on its format. Both changes read the settings
 * again just before writing and give up if they differ. run works apart from this, on the input
 * and the rate-limit path it is given.
 */
#include "Dodi/ClaudeStatusLineConnector.hpp"

#include "Dodi/DodiAgentFiles.hpp"
#include "Dodi/DodiShellQuoting.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillabode {

namespace fs = std::filesystem;
using Connector = ClaudeStatusLineConnector;

namespace {

// The file name appears in the text for invalidSettings alone; the other failures can be thrown
// without one.
std::string describe(Connector::Failure failure, const std::string& fileName) {
    switch (failure) {
    case Connector::Failure::invalidSettings:
        return fileName + " is not a valid JSON object. Fix it before connecting Claude Code.";
    case Connector::Failure::unsupportedStatusLine:
        return "The existing Claude Code status line is not a command. It has been left unchanged.";
    case Connector::Failure::missingBackup:
        return "The original Claude Code settings backup is missing. Restore your status line manually before "
               "reconnecting.";
    case Connector::Failure::changed:
        return "Claude Code settings changed while Dodi was connecting. Try again; your edits were preserved.";
    }
    return "";
}

/// The object of a settings document, or ConnectionError(invalidSettings) naming the file.
Json settingsObject(std::string_view bytes, const std::string& fileName) {
    auto document = parseJson(bytes);
    if (!document || !document->is_object())
        throw Connector::ConnectionError(Connector::Failure::invalidSettings, fileName);
    return std::move(*document);
}

// Gives nothing unless the entry is an object whose type is "command" and whose command is a
// string. An empty command still comes back as an empty text, which connect has to reject itself.
std::optional<std::string> commandOf(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto type = entry.find("type");
    const auto command = entry.find("command");
    if (type == entry.end() || *type != "command" || command == entry.end() || !command->is_string())
        return std::nullopt;
    return command->get<std::string>();
}

// Copies what JavaScript would count as a value: missing, null, false, 0 and an empty text count as none.
Json limitOrNull(const Json& limits, const char* key) {
    if (!limits.is_object()) return nullptr;
    const auto it = limits.find(key);
    if (it == limits.end() || it->is_null()) return nullptr;
    if (it->is_boolean() && !it->get<bool>()) return nullptr;
    // Reading the number as a double catches 0.0 as well as the integer 0.
    if (it->is_number() && it->get<double>() == 0) return nullptr;
    if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
    // Empty objects and arrays get this far and are copied, as JavaScript counts them as values.
    return *it;
}

// Input that is not a JSON object becomes an empty one, so the callers end up with null limits or
// an empty name instead of an error.
Json inputObject(std::string_view input) {
    auto parsed = parseJson(input);
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}

// Runs the command in a shell with the input on its standard input. Its output is not redirected,
// so it goes straight to this process's own standard output. Returns the command's exit status, or
// 1 if the pipe or the spawn failed or a signal ended the command.
int runWrapped(const std::string& command, std::string_view input) {
    int pipeEnds[2];
    // Close-on-exec keeps the write end out of the child. If the child held a copy, it would never
    // see the end of its own input.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made on descriptor 0 does not carry the close-on-exec flag, so this end alone
    // survives into the shell.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    const char* shell = ::access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
    std::string shellName = shell;
    std::string flag = "-c";
    std::string script = command;
    char* argv[] = {shellName.data(), flag.data(), script.data(), nullptr};
    pid_t child = 0;
    // Spawned before SIGPIPE is ignored below: an ignored signal stays ignored across exec, and
    // the user's command would then inherit that.
    const int spawned = ::posix_spawn(&child, shell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        ::close(pipeEnds[1]);
        return 1;
    }
    // The command may stop reading early; a broken pipe is then no error of ours.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    // A write cut short by a signal may have taken just part of the data. If 4096 of 10000 bytes
    // went through, the next call offers the remaining 5904.
    while (written < input.size()) {
        const ssize_t n = ::write(pipeEnds[1], input.data() + written, input.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Other errors, such as a closed read end, end the writing but not the function: the
            // child must still be waited for and its status returned.
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[1]);
    // The write end has to be closed before this wait, or a command that reads to the end of its
    // input would never finish.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

Connector::ConnectionError::ConnectionError(Failure failure, std::string fileName)
    : std::runtime_error(describe(failure, fileName)), failure_(failure), fileName_(std::move(fileName)) {}

Connector::ClaudeStatusLineConnector(fs::path home, fs::path rateLimits, fs::path helper)
    : home_(std::move(home)), rateLimits_(std::move(rateLimits)), helper_(std::move(helper)) {}

Connector Connector::standard() {
    return Connector(Paths::home().value_or(fs::path("/")),
                     Paths::applicationSupport() / "Velvetmarbles" / "claude-rate-limits.json",
                     DodiAgentFiles::standardHelper());
}

fs::path Connector::settings() const { return home_ / ".claude" / "settings.json"; }
fs::path Connector::script() const { return home_ / ".claude" / "scripts" / "quillabode-statusline.sh"; }
fs::path Connector::backup() const { return home_ / ".claude" / "settings.json.quillabode-backup"; }

void Connector::removeStaleFiles() const {
    // The settings are the user's and written through a link, so their copies are beside the link's target.
    removeStaleTemporaryFiles(settings());
    removeStaleTemporaryFiles(backup(), staleTemporaryFileSeconds, false);
    removeStaleTemporaryFiles(script(), staleTemporaryFileSeconds, false);
}

std::string Connector::scriptText() const { return scriptText(helper_); }

// updateScript and namesMissingHelper compare installed scripts with this text byte for byte.
// Changing a character here makes scripts installed with the former wording count as edited, so
// they are no longer replaced. The QB_HELPER line must also keep the form that namesMissingHelper
// searches for. In the script, exec hands over the process, so the exit status Claude Code sees is
// that of the helper or the wrapped command.
std::string Connector::scriptText(const fs::path& helper) const {
    return "#!/bin/sh\n"
           "# Quillabode Dodi: saves Claude Code's rate limits (5-hour and weekly % and reset times, nothing else)\n"
           "# for Dodi, then prints the model name, or the output of the user's own status line if wrapped.\n"
           "# The input goes to Quillabode's own helper on standard input, never python, so no install prompts.\n"
           "QB_HELPER=" +
           DodiShellQuoting::quoted(helper.string()) +
           "\n# shellcheck disable=SC2089\nQB_OUT=" + DodiShellQuoting::quoted(rateLimits_.string()) +
           "\n# shellcheck disable=SC2090\nexport QB_OUT\n"
           "if [ -x \"$QB_HELPER\" ]; then\n"
           "    exec \"$QB_HELPER\" statusline \"$@\"\n"
           "fi\n"
           "# Without the helper the user's own status line still runs on the same input.\n"
           "if [ \"$#\" -gt 0 ]; then\n"
           "    exec /bin/bash -c \"$1\"\n"
           "fi\n"
           "exit 0\n";
}

// Quoting the wrapped command makes it a single shell word: date +%H reaches the script whole as
// $1, not as two arguments.
std::string Connector::installedCommand(const std::optional<std::string>& wrapped) const {
    std::string command = DodiShellQuoting::quoted(script().string());
    if (wrapped) command += " " + DodiShellQuoting::quoted(*wrapped);
    return command;
}

Connector::Status Connector::classify(const Json& settings) const {
    if (!settings.is_object()) return {};
    const auto entry = settings.find("statusLine");
    if (entry == settings.end()) return {};
    const auto command = commandOf(*entry);
    if (!command) return {};
    const auto path = script().string();
    const auto quoted = DodiShellQuoting::quoted(path);
    // The bare path is accepted too, so an entry with the quotes taken off still counts as
    // connected.
    if (*command == quoted || *command == path) return {Status::Kind::connected, {}};
    // The size check asks for at least one character after the separating space.
    if (command->size() > quoted.size() + 1 && command->starts_with(quoted + " ")) {
        const std::string rest = command->substr(quoted.size() + 1);
        const auto inner = DodiShellQuoting::unquoted(rest);
        // Quoting the unquoted text again must give the same characters. An entry with further
        // arguments, or quoted in another style, is therefore not taken for one written by
        // installedCommand.
        if (inner && DodiShellQuoting::quoted(*inner) == rest) return {Status::Kind::connectedWrapping, *inner};
    }
    return {};
}

Connector::Status Connector::status() const {
    return classify(settingsObject(DodiAgentFiles::readSettings(settings()), "settings.json"));
}

void Connector::connect() const {
    removeStaleFiles();
    const std::string original = DodiAgentFiles::readSettings(settings());
    Json document = settingsObject(original, "settings.json");
    // Returning here keeps the existing backup. Writing it again while connected would replace the
    // user's original status line with our own entry.
    if (classify(document).kind != Status::Kind::notConnected) return;
    std::optional<std::string> wrapped;
    Json entry = Json::object();
    if (document.contains("statusLine")) {
        // The whole entry is taken over, so further fields the user set in it survive; type and
        // command alone are replaced below.
        entry = document["statusLine"];
        wrapped = commandOf(entry);
        // A statusLine that is present but is not a non-empty command, null included, is refused
        // before the backup, script or settings are written.
        if (!wrapped || wrapped->empty()) throw ConnectionError(Failure::unsupportedStatusLine);
    }
    entry["type"] = "command";
    entry["command"] = installedCommand(wrapped);
    document["statusLine"] = entry;
    const std::string updated = encodeJson(document, JsonStyle::prettySorted);

    // The script and backup are in place before the settings mention them, so a failure up to that
    // point leaves the user's settings as they were. A backup left by such a failure is
    // overwritten by the next connect.
    createFolders(script().parent_path(), 0700);
    writeFileAtomically(backup(), original, ownFileOptions(0600));
    writeFileAtomically(script(), scriptText(), ownFileOptions(0700));
    if (observer_) observer_("reread");
    // Claude Code or the user may have written the file meanwhile; their write wins.
    if (DodiAgentFiles::readSettings(settings()) != original) throw ConnectionError(Failure::changed);
    DodiAgentFiles::writeKeepingMode(settings(), updated, 0600);
}

bool Connector::namesMissingHelper(const std::string& installed) const {
    // The leading newline ties the match to the start of a line.
    static constexpr std::string_view key = "\nQB_HELPER=";
    const auto start = installed.find(key);
    if (start == std::string::npos) return false;
    const auto valueStart = start + key.size();
    const auto end = installed.find('\n', valueStart);
    if (end == std::string::npos) return false;
    const auto helper = DodiShellQuoting::unquoted(std::string_view(installed).substr(valueStart, end - valueStart));
    // Only a script exactly as we wrote it for that helper: an edited one is the user's.
    if (!helper || helper->empty() || installed != scriptText(*helper)) return false;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as present. An error
    // such as denied access does not give not_found either, and the script is then left alone.
    return fs::symlink_status(*helper, error).type() == fs::file_type::not_found;
}

bool Connector::updateScript(const std::vector<fs::path>& earlierHelpers) const {
    // Unreadable settings throw here, before the script is looked at.
    if (status().kind == Status::Kind::notConnected) return false;
    const auto installed = DodiAgentFiles::readIfPresent(script());
    if (!installed) return false;
    const std::string current = scriptText();
    if (*installed == current) return false;
    const bool earlier = std::any_of(earlierHelpers.begin(), earlierHelpers.end(),
                                     [&](const fs::path& helper) { return *installed == scriptText(helper); });
    if (!earlier && !namesMissingHelper(*installed)) return false;
    writeFileAtomically(script(), current, ownFileOptions(0700));
    return true;
}

// The backup and the script stay on disk afterwards; the next connect overwrites both.
void Connector::disconnect() const {
    removeStaleFiles();
    const std::string current = DodiAgentFiles::readSettings(settings());
    Json document = settingsObject(current, "settings.json");
    if (classify(document).kind == Status::Kind::notConnected) return;
    const auto backupBytes = DodiAgentFiles::readIfPresent(backup());
    if (!backupBytes) throw ConnectionError(Failure::missingBackup);
    const Json saved = settingsObject(*backupBytes, "settings.json.quillabode-backup");

    // Rebuilds from the backup the entry that connect must have written. If the current one
    // differs, for instance because a field was added to it, it holds somebody's edit and the
    // settings are left unchanged.
    const auto savedEntry = saved.find("statusLine");
    Json rebuilt = savedEntry != saved.end() && savedEntry->is_object() ? *savedEntry : Json::object();
    std::optional<std::string> wrapped;
    if (const auto it = rebuilt.find("command"); it != rebuilt.end() && it->is_string())
        wrapped = it->get<std::string>();
    rebuilt["type"] = "command";
    rebuilt["command"] = installedCommand(wrapped);
    if (document["statusLine"] != rebuilt) return;

    // Starts from the current document rather than the saved one, so changes made to other
    // settings since connecting are kept.
    Json restored = document;
    if (savedEntry != saved.end())
        restored["statusLine"] = *savedEntry;
    else
        restored.erase("statusLine");
    // If nothing else changed, the backup's own bytes are written, which brings back the user's
    // formatting and key order. Otherwise the document has to be encoded anew.
    const std::string bytes = restored == saved ? *backupBytes : encodeJson(restored, JsonStyle::prettySorted);
    if (observer_) observer_("reread");
    if (DodiAgentFiles::readSettings(settings()) != current) throw ConnectionError(Failure::changed);
    DodiAgentFiles::writeKeepingMode(settings(), bytes, 0600);
}

// An input with five_hour but no seven_day, saved at 1700, gives saved_at 1700, the five_hour
// value as it came and a null seven_day. Without rate_limits both limits are null.
std::string Connector::rateLimitsText(std::string_view input, long long savedAt) {
    const Json object = inputObject(input);
    const Json limits = object.contains("rate_limits") ? object["rate_limits"] : Json::object();
    OrderedJson text;
    text["saved_at"] = savedAt;
    text["five_hour"] = limitOrNull(limits, "five_hour");
    text["seven_day"] = limitOrNull(limits, "seven_day");
    return encodeJson(text, JsonStyle::compact);
}

std::string Connector::displayName(std::string_view input) {
    const Json object = inputObject(input);
    const auto model = object.find("model");
    if (model == object.end() || !model->is_object()) return "";
    // A missing or non-text name becomes null or fails the string read, and both end as an empty
    // text.
    return json_read::string(model->value("display_name", Json())).value_or("");
}

int Connector::run(std::istream& input, const fs::path& rateLimits, const std::vector<std::string>& arguments) {
    // Read whole at the start because the same bytes are used twice: parsed for the limits or the
    // name, and passed on unchanged to a wrapped command.
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    try {
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // An empty path means that nothing is saved.
        if (!rateLimits.empty())
            writeFileAtomically(rateLimits, rateLimitsText(bytes, static_cast<long long>(std::floor(now))),
                                {.fileMode = 0600, .folderMode = 0700, .replaceLink = true});
    } catch (...) {
        // The status line is printed whatever happened to the file.
    }
    if (arguments.empty()) {
        const auto name = displayName(bytes);
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fflush(stdout);
        return 0;
    }
    // Text still buffered here must go out before the command writes to the same output, or the
    // two would appear in the wrong order.
    std::fflush(stdout);
    return runWrapped(arguments.front(), bytes);
}

} // namespace quillabode
