/*
 * Keeps launch at login as a single desktop entry file: registering writes it, unregistering
 * removes it, and the status is read from disk on each call. The executable's path goes into the
 * Exec line through two escape layers, and execProgram undoes them in the opposite order.
 * bringUpToDate joins both halves: it reads the program out of the present entry and registers
 * again only when that program is gone.
 */
#include "Platform/LoginItemAutostart.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include <sstream>
#include <system_error>

namespace quillabode {

namespace {

constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// Walks the text one sequence at a time: the first byte gives the length, and each byte after it
// must begin with the bits 10. So C3 A9 passes as one sequence of two, while A9 alone gets length
// 0 and fails.
bool validUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xE  ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += length;
    }
    return true;
}

/// Whether the entry switches itself off ("Hidden=true" or "X-GNOME-Autostart-enabled=false").
bool switchedOff(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        // A file with CRLF line ends leaves the carriage return on the line, and the whole-line
        // comparisons below would then miss.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each group header decides anew, so a key in another group, such as a desktop action,
            // cannot switch the entry off.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return true;
    }
    return false;
}

} // namespace

LoginItemAutostart::LoginItemAutostart()
    : LoginItemAutostart(Paths::executable(), Paths::configHome() / "autostart" / std::string(fileName)) {}

LoginItemAutostart::LoginItemAutostart(std::filesystem::path executable, std::filesystem::path entry)
    : executable_(std::move(executable)), entry_(std::move(entry)) {}

// For example, /opt/a $b becomes "/opt/a \$b" under the quoting rules and "/opt/a \\$b" in the
// file. A percent sign alone does not call for quotes: /opt/50% becomes /opt/50%%.
std::string LoginItemAutostart::execValue(const std::string& executable) {
    std::string argument;
    if (executable.find_first_of(reserved) == std::string::npos) {
        argument = executable;
    } else {
        argument = "\"";
        for (const char c : executable) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += "\"";
    }
    // The string escapes apply before the quoting rules are read: every backslash is doubled again.
    std::string value;
    for (const char c : argument) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::optional<std::string> LoginItemAutostart::desktopEntry(const std::filesystem::path& executable) {
    const std::string path = executable.string();
    if (!executable.is_absolute() || !validUTF8(path)) return std::nullopt;
    // A line break in the path would end the Exec line and turn the rest into another line of the
    // entry. The cast keeps bytes from 0x80 up, which belong to longer UTF-8 sequences, from
    // comparing as negative.
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillabode\n"
           "Comment=Pixel-art companions on the desktop\n"
           "Exec=" +
           execValue(path) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> LoginItemAutostart::execProgram(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    std::optional<std::string> raw;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // When the group holds several Exec lines, the last one counts.
        if (inEntry && line.rfind("Exec=", 0) == 0) raw = line.substr(5);
    }
    if (!raw) return std::nullopt;
    // The string escapes first, then the quoting rules.
    std::string value;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        const char c = (*raw)[i];
        // Both characters of a pair are consumed together, so four backslashes in the file become
        // two here and one after the quoting rules. A single backslash or percent sign passes
        // through unchanged.
        if (c == '\\' && i + 1 < raw->size() && (*raw)[i + 1] == '\\') {
            value += '\\';
            ++i;
        } else if (c == '%' && i + 1 < raw->size() && (*raw)[i + 1] == '%') {
            value += '%';
            ++i;
        } else {
            value += c;
        }
    }
    if (value.empty()) return std::nullopt;
    // Without quotes the program ends at the first space; when there is none, the whole value is
    // the program.
    if (value.front() != '"') return value.substr(0, value.find(' '));
    std::string program;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') return program;
        if (c == '\\') {
            // A backslash at the very end has nothing to escape, so the value is malformed, as is
            // one whose closing quote never comes.
            if (++i == value.size()) return std::nullopt;
            program += value[i];
        } else {
            program += c;
        }
    }
    return std::nullopt;
}

bool LoginItemAutostart::bringUpToDate() {
    std::error_code error;
    if (executable_.empty() || !std::filesystem::is_regular_file(executable_, error)) return false;
    const auto text = readWholeFile(entry_, error);
    if (!text || switchedOff(*text)) return false;
    const auto program = execProgram(*text);
    // A bare program name is left alone, because whether it exists depends on a search path that
    // is not consulted here.
    if (!program || !std::filesystem::path(*program).is_absolute() || *program == executable_.string()) return false;
    // The link itself is examined, not its target, so a dangling link still counts as existing. A
    // failure such as a denied folder yields another type than not_found and also leaves the entry
    // untouched.
    if (std::filesystem::symlink_status(*program, error).type() != std::filesystem::file_type::not_found) return false;
    return !registerItem().has_value();
}

LoginItemStatus LoginItemAutostart::status() const {
    std::error_code error;
    if (executable_.empty() || !std::filesystem::is_regular_file(executable_, error)) return LoginItemStatus::notFound;
    const auto text = readWholeFile(entry_, error);
    // An entry that cannot be read counts the same as one that is absent.
    if (!text || switchedOff(*text)) return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

std::optional<std::string> LoginItemAutostart::registerItem() {
    std::error_code error;
    if (executable_.empty() || !std::filesystem::is_regular_file(executable_, error))
        return "The application could not be found.";
    // The text is built whole from the executable, so registering also turns on an entry that was
    // switched off.
    const auto text = desktopEntry(executable_);
    if (!text) return "The application's location cannot be started at login.";
    try {
        // The entry is ours: a link planted in its place is replaced, never written through.
        writeFileAtomically(entry_, *text, ownFileOptions(0600));
    } catch (const FileError& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

std::optional<std::string> LoginItemAutostart::unregisterItem() {
    std::error_code error;
    // Removing a file that is not there returns false without an error, so unregistering twice
    // succeeds.
    if (!std::filesystem::remove(entry_, error) && error) return error.message();
    return std::nullopt;
}

} // namespace quillabode
