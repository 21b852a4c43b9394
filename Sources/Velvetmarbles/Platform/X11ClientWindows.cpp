/*
 * Finds a client window by process ID or, failing that, by window class, and asks the window
 * manager to activate it. activate() reads the client list from the first screen's root, ranks the
 * windows by their process's place in the caller's list, and tries class names when no process
 * matches. The helpers each make blocking round trips on the caller's connection and keep no state
 * between calls.
 */
#include "Platform/X11ClientWindows.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <strings.h>

namespace quillabode::X11ClientWindows {

namespace {

// xcb allocates replies with malloc, so they must go back through free, not delete.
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
    // Without a window manager that publishes the list, the format is 0 and the result is empty,
    // so activate() returns false.
    if (!reply || reply->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 windows. The request limits the list to 4096
    // entries.
    return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<long> windowProcess(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return static_cast<long>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

bool hasClass(xcb_connection_t* connection, xcb_window_t window, const std::vector<std::string>& names) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) return false;
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // Instance and class, each ended by a NUL.
    std::size_t from = 0;
    // "foo\0Bar\0" has 8 bytes: the first pass takes 0 to 3, the second 4 to 7, and from = 8 ends
    // the loop. If the last NUL is missing, min() turns npos into the end of the value.
    while (from < value.size()) {
        const std::size_t end = std::min(value.find('\0', from), value.size());
        const std::string part = value.substr(from, end - from);
        for (const auto& name : names)
            if (!part.empty() && strcasecmp(part.c_str(), name.c_str()) == 0) return true;
        from = end + 1;
    }
    return false;
}

} // namespace

bool activate(xcb_connection_t* connection, const std::vector<long>& processes,
              const std::vector<std::string>& classNames) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    const auto windows = clientWindows(connection, screen->root);
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    std::optional<xcb_window_t> found;
    // The list size stands for "no match", which is also the rank std::find gives an unlisted
    // process, so such a window can't pass the test below.
    std::size_t best = processes.size();
    for (const auto window : windows) {
        const auto pid = windowProcess(connection, window, pidAtom);
        if (!pid) continue;
        const auto at = std::find(processes.begin(), processes.end(), *pid);
        const auto rank = static_cast<std::size_t>(at - processes.begin());
        // With processes {50, 40}, a window of 40 is taken at rank 1, then one of 50 replaces it
        // at rank 0 and ends the search. The strict comparison keeps the earlier window of the
        // same process.
        if (rank < best) {
            best = rank;
            found = window;
            if (best == 0) break;
        }
    }
    // Here the order of the windows decides, not the order of the class names.
    if (!found && !classNames.empty())
        for (const auto window : windows)
            if (hasClass(connection, window, classNames)) {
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
    // The caller may not touch the connection again soon, so the request is pushed out here. True
    // means it was sent, not that the window manager obeyed.
    xcb_flush(connection);
    return true;
}

} // namespace quillabode::X11ClientWindows
