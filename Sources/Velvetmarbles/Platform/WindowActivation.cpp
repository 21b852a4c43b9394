/*
 * Brings another program's window forward over Qt's own X11 connection, and finds a program's
 * display name in the desktop entries, the user's folder before the system's. The two paths share
 * only the application id. The name lookup builds a file path from it, so it first checks the id
 * against a narrow set of characters.
 */
#include "Platform/WindowActivation.hpp"

#include "Foundation/RegularFile.hpp"
#include "Platform/X11ClientWindows.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace quillabode {

bool X11WindowActivation::activate(std::optional<long> processID, const std::string& applicationID) {
    // Null without an application object or when Qt runs on another platform, such as Wayland;
    // activation then fails instead of using a missing connection.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    return X11ClientWindows::activate(connection, processID ? std::vector<long>{*processID} : std::vector<long>(),
                                      applicationID.empty() ? std::vector<std::string>()
                                                            : std::vector<std::string>{applicationID});
}

bool X11WindowActivation::isSafeApplicationID(const std::string& applicationID) {
    // With no slash and no leading dot the id stays a single file name: "org.kde.kate" passes,
    // "../x" fails on its first character.
    if (applicationID.empty() || applicationID.size() > 255 || applicationID.front() == '.') return false;
    for (const char c : applicationID) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::optional<std::string> X11WindowActivation::applicationName(const std::string& applicationID) const {
    if (!isSafeApplicationID(applicationID)) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        folders.emplace_back(dataHome);
    else if (home && *home)
        folders.push_back(std::filesystem::path(home) / ".local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    // "/a::/b" yields "/a", an empty piece and "/b". The empty one is dropped, since it would
    // otherwise become a path relative to the working directory.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) folders.emplace_back(dir);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (const auto& folder : folders) {
        // Asked on the main thread: a pipe or a huge file in a desktop file's place must not hold it.
        const auto text = RegularFile::read(folder / "applications" / (applicationID + ".desktop"), 1 << 20);
        // An unreadable entry, like one without a usable name, lets the next folder answer.
        if (!text) continue;
        std::istringstream file(*text);
        std::string line;
        bool inEntry = false;
        while (std::getline(file, line)) {
            // Other groups, such as "[Desktop Action new]", carry a "Name=" of their own, which
            // must not be taken for the application's.
            if (!line.empty() && line.front() == '[') {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            // "Name=Files" gives "Files". An empty "Name=" is passed over, and a translated
            // "Name[de]=" does not match the prefix.
            if (inEntry && line.rfind("Name=", 0) == 0 && line.size() > 5) return line.substr(5);
        }
    }
    return std::nullopt;
}

} // namespace quillabode
