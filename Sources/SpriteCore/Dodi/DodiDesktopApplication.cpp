/*
 * Turns desktop files into a command, a window class and a working folder, and finds the one that
 * belongs to an application. A value is trimmed, then its string escapes are undone, and only then
 * is Exec split into words, so the two layers of escaping come off in order. The lookup first
 * tries file names derived from the identifier, and scans whole folders only when those fail and
 * names were given. Nothing is cached, so every lookup reads the files again.
 */
#include "Dodi/DodiDesktopApplication.hpp"

#include "Foundation/RegularFile.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quillabode {

namespace {

// A desktop file's string escapes: \s, \n, \t, \r and \\.
std::string unescapeValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        // An unknown escape keeps its backslash, so a sequence such as \" in Exec reaches
        // splitCommand() intact and is undone there.
        default: text += '\\'; text += value[i];
        }
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return is trimmed only here because getline leaves it at the end of lines that
    // end in CR LF.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The identifier becomes part of a path, so slashes and a leading dot are refused; "../x" can't
// climb out of the "applications" folder.
bool safeFileID(const std::string& id) {
    if (id.empty() || id.size() > 255 || id.front() == '.') return false;
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Walks the text once, with `quoted` deciding whether blanks end a word. For example, "/opt/My
// App/run" in double quotes followed by --new %U gives two words, /opt/My App/run and --new.
std::optional<std::vector<std::string>> DodiDesktopApplication::splitCommand(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    // Tells a word that came out empty because it held only field codes, which is dropped, from an
    // empty pair of quotes, which is kept and makes the whole command invalid below.
    bool fieldCodeOnly = true;
    const auto finish = [&] {
        // A word that was only field codes ("%U") stands for files the jump never passes.
        if (inWord && !(fieldCodeOnly && word.empty())) words.push_back(word);
        word.clear();
        inWord = false;
        fieldCodeOnly = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash makes the next character literal, so \" adds a quote
                // without closing the word. Outside quotes a backslash is an ordinary character.
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            fieldCodeOnly = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            // The code's letter is consumed together with the percent sign, so "--file=%f" leaves
            // "--file=". A lone percent sign at the end of the text is taken literally.
            const char code = exec[++i];
            if (code == '%') {
                word += '%';
                fieldCodeOnly = false;
            }
            // Every other field code (%f %F %u %U %i %c %k and the deprecated ones) is left out.
        } else {
            word += c;
            fieldCodeOnly = false;
        }
    }
    if (quoted) return std::nullopt;
    // The last word has no blank after it to end it.
    finish();
    if (words.empty()) return std::nullopt;
    for (const auto& each : words)
        if (each.empty()) return std::nullopt;
    return words;
}

std::optional<DodiDesktopApplication> DodiDesktopApplication::parse(std::string_view fileID, std::string_view text) {
    DodiDesktopApplication application;
    application.fileID = std::string(fileID);
    bool inEntry = false;
    std::string type;
    std::optional<std::string> exec;
    std::optional<std::string> path;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            // Every group header sets this again, so keys in later groups, such as the Exec of a
            // desktop action, don't replace the main entry's.
            inEntry = content == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(content.substr(0, equals));
        const std::string value = unescapeValue(trimmed(content.substr(equals + 1)));
        // The first of a repeated key counts, as in the desktop's own readers.
        if (key == "Type" && type.empty())
            type = value;
        else if (key == "Exec" && !exec)
            exec = value;
        else if (key == "StartupWMClass" && application.startupWMClass.empty())
            application.startupWMClass = value;
        else if (key == "Path" && !path)
            path = value;
    }
    if (type != "Application" || !exec) return std::nullopt;
    auto command = splitCommand(*exec);
    if (!command) return std::nullopt;
    application.command = std::move(*command);
    // A relative folder would depend on where we happen to run; the program then runs in the home folder.
    if (path && !path->empty() && path->front() == '/') application.workingDirectory = std::filesystem::path(*path);
    return application;
}

// For the command env LANG=C /usr/bin/code --wait the index passes LANG=C, stops at /usr/bin/code,
// and the result is "code".
std::string DodiDesktopApplication::program() const {
    if (command.empty()) return {};
    std::string program = command.front();
    // "env NAME=value program …" starts the program after the assignments.
    if (std::filesystem::path(program).filename() == "env") {
        std::size_t at = 1;
        while (at < command.size() && command[at].find('=') != std::string::npos)
            ++at;
        // With nothing but assignments after env, the result is empty.
        program = at < command.size() ? command[at] : std::string();
    }
    return std::filesystem::path(program).filename().string();
}

std::vector<std::string> DodiDesktopApplication::windowClasses() const {
    std::vector<std::string> classes;
    const auto add = [&](const std::string& name) {
        if (name.empty()) return;
        // Compares without case but keeps the spelling that was added first, so the StartupWMClass
        // form wins over the file name and the program.
        for (const auto& known : classes)
            if (lowercased(known) == lowercased(name)) return;
        classes.push_back(name);
    };
    add(startupWMClass);
    add(fileID);
    add(program());
    return classes;
}

// The names must not be empty: an entry without StartupWMClass has an empty class, which an empty
// name would equal. find() drops empty names before it calls this.
int DodiDesktopApplication::matches(const std::vector<std::string>& lowercasedNames) const {
    const std::string wmClass = lowercased(startupWMClass);
    const std::string started = lowercased(program());
    int found = 0;
    for (const auto& wanted : lowercasedNames) {
        // A class match returns at once, even when an earlier name already matched the program.
        if (wanted == wmClass) return 1;
        if (wanted == started) found = 2;
    }
    return found;
}

// "com.microsoft.VSCode" with the editor command "code" gives "com.microsoft.VSCode", "code" and
// "vscode", in that order.
std::vector<std::string> DodiDesktopApplication::candidateFileIDs(const std::string& applicationID,
                                                                  const std::optional<std::string>& editorCommand) {
    std::vector<std::string> ids;
    const auto add = [&](const std::string& id) {
        if (!safeFileID(id)) return;
        for (const auto& known : ids)
            if (known == id) return;
        ids.push_back(id);
    };
    add(applicationID);
    if (editorCommand) add(*editorCommand);
    const auto dot = applicationID.rfind('.');
    if (dot != std::string::npos) add(lowercased(applicationID.substr(dot + 1)));
    return ids;
}

std::optional<DodiDesktopApplication>
DodiDesktopApplication::find(const std::string& applicationID, const std::optional<std::string>& editorCommand,
                             const std::vector<std::filesystem::path>& dataFolders,
                             const std::vector<std::string>& names) {
    // Candidates are the outer loop, so a better candidate in a later folder beats a weaker one in
    // an earlier folder.
    for (const auto& id : candidateFileIDs(applicationID, editorCommand))
        for (const auto& folder : dataFolders) {
            const auto text = RegularFile::read(folder / "applications" / (id + ".desktop"), fileLimit);
            if (!text) continue;
            // A file that is no application (or is broken) hides none of the later folders' files.
            if (auto application = parse(id, *text)) return application;
        }
    std::vector<std::string> wanted;
    for (const auto& name : names)
        if (!name.empty()) wanted.push_back(lowercased(name));
    if (wanted.empty()) return std::nullopt;

    // No file by the identifier: the file whose window class, else whose program, is one of the names.
    std::optional<DodiDesktopApplication> byProgram;
    for (const auto& folder : dataFolders) {
        std::vector<std::string> ids;
        std::error_code error;
        // With the error code given, a missing or unreadable folder sets `error` instead of
        // throwing; the loop is then skipped and the next folder is tried.
        std::filesystem::directory_iterator entries(folder / "applications", error);
        // `seen` counts every entry, not only desktop files, which bounds the work in a huge
        // folder.
        for (std::size_t seen = 0; !error && entries != std::filesystem::directory_iterator() && seen < folderLimit;
             entries.increment(error), ++seen) {
            const std::string name = entries->path().filename().string();
            constexpr std::string_view suffix = ".desktop";
            // A file named just ".desktop" has no identifier and is skipped.
            if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
            std::string id = name.substr(0, name.size() - suffix.size());
            if (safeFileID(id)) ids.push_back(std::move(id));
        }
        // Directory order is unspecified; sorting makes the choice between several matching files
        // repeatable.
        std::sort(ids.begin(), ids.end());
        for (const auto& id : ids) {
            const auto text = RegularFile::read(folder / "applications" / (id + ".desktop"), fileLimit);
            if (!text) continue;
            auto application = parse(id, *text);
            if (!application) continue;
            const int match = application->matches(wanted);
            if (match == 1) return application;
            // Only remembered, not returned, since a class match in this or a later folder still
            // takes precedence. The first program match is kept.
            if (match == 2 && !byProgram) byProgram = std::move(application);
        }
    }
    return byProgram;
}

std::vector<std::filesystem::path> DodiDesktopApplication::dataFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An unset, empty or relative value falls back to the folder under the home folder; if that
    // isn't absolute either, no user folder is added.
    if (dataHome && *dataHome == '/')
        folders.emplace_back(dataHome);
    else if (home && *home == '/')
        folders.push_back(std::filesystem::path(home) / ".local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    // For "/a:/b" the pieces start at 0 and 3, and the next start, 6, is past the length of 5 and
    // ends the loop. A trailing colon yields one empty piece, which is skipped.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, colon - start);
        // A relative entry would look in whatever folder we happen to run in.
        if (!dir.empty() && dir.front() == '/') folders.emplace_back(dir);
        start = colon + 1;
    }
    return folders;
}

} // namespace quillabode
