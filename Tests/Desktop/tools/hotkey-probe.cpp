// Registers global hot keys through the application's X11 backing and reports on standard output:
// "registered ID" or "refused ID" for each, "ready" when done, then "pressed ID" for every press.
// Usage: hotkey-probe [--hold-variant KEY MODIFIERS] [ID:KEY:MODIFIERS ...]
// --hold-variant grabs only the Num Lock variant of a combination directly, the way another program
// might hold a key, and prints "held" or "not held".
#include "Platform/CarbonKeys.hpp"
#include "Platform/X11HotKeys.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace quillabode;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool holdNumLockVariant(std::uint32_t key, std::uint32_t modifiers) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto map = X11HotKeys::keyboardMap(connection);
    const auto keysym = CarbonKeys::keysym(key);
    const auto mask = CarbonKeys::x11Modifiers(modifiers);
    if (!map || !keysym || !mask) return false;
    const auto keycode = map->keycode(*keysym);
    const std::uint16_t numLock = X11HotKeys::numLockMask(connection, *map);
    if (!keycode || numLock == 0) return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto cookie = xcb_grab_key_checked(connection, 1, root, static_cast<std::uint16_t>(*mask | numLock), *keycode,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    auto hotKeys = X11HotKeys::create();
    if (!hotKeys) {
        say("unavailable");
        return 2;
    }
    hotKeys->setPressedHandler([](HotKeyIdentity identity) { say("pressed " + std::to_string(identity.id)); });
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--hold-variant" && i + 2 < arguments.size()) {
            const bool held = holdNumLockVariant(arguments[i + 1].toUInt(), arguments[i + 2].toUInt());
            say(held ? "held" : "not held");
            i += 2;
            continue;
        }
        const QStringList parts = arguments[i].split(':');
        if (parts.size() != 3) return 64;
        const std::uint32_t id = parts[0].toUInt();
        const auto registration =
            hotKeys->registerHotKey(parts[1].toUInt(), parts[2].toUInt(), {fourCharacterCode("ZUVU"), id});
        say((registration ? "registered " : "refused ") + std::to_string(id));
    }
    say("ready");
    return QGuiApplication::exec();
}
