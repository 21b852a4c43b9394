#pragma once

namespace quillabode {

/// Whether this session has a session bus, found the way D-Bus clients look for one: the addresses in
/// $DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in $XDG_RUNTIME_DIR. Nothing is connected.
class SessionBus {
public:
    static bool present();
    /// The same for the given values (null when unset). A "unix:path=" address counts only while its
    /// socket file is there; other kinds of address are taken on trust.
    static bool present(const char* address, const char* runtimeDirectory);
};

} // namespace quillabode
