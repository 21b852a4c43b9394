#include "Platform/WindowActivation.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace quillabode {

namespace {

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> clientWindows(xcb_connection_t* connection, xcb_window_t root) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<long> windowProcess(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return static_cast<long>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

bool classNames(xcb_connection_t* connection, xcb_window_t window, const std::string& applicationID) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) return false;
    const char* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string value(text, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // Instance and class, each ended by a NUL.
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t end = value.find('\0', start);
        const std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && strcasecmp(part.c_str(), applicationID.c_str()) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

} // namespace

bool X11WindowActivation::activate(std::optional<long> processID, const std::string& applicationID) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    const auto windows = clientWindows(connection, screen->root);
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    std::optional<xcb_window_t> found;
    if (processID)
        for (const auto window : windows)
            if (windowProcess(connection, window, pidAtom) == processID) {
                found = window;
                break;
            }
    if (!found && !applicationID.empty())
        for (const auto window : windows)
            if (classNames(connection, window, applicationID)) {
                found = window;
                break;
            }
    if (!found) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = *found;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: the user asked for it
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

bool X11WindowActivation::isSafeApplicationID(const std::string& applicationID) {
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
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) folders.emplace_back(dir);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (const auto& folder : folders) {
        std::ifstream file(folder / "applications" / (applicationID + ".desktop"));
        if (!file) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(file, line)) {
            if (!line.empty() && line.front() == '[') {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (inEntry && line.rfind("Name=", 0) == 0 && line.size() > 5) return line.substr(5);
        }
    }
    return std::nullopt;
}

} // namespace quillabode
