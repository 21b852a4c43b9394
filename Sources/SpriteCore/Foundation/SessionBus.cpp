/*
 * Decides from two environment values whether a D-Bus session bus appears to be present. A
 * non-empty address list decides alone; the runtime directory is consulted only when the address
 * is null or empty.
 */
#include "Foundation/SessionBus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace quillabode {

namespace {

bool existsQuietly(const std::filesystem::path& path) {
    // The error_code overload does not throw for a directory that cannot be searched; the path
    // then counts as missing.
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool reachable(std::string_view address) {
    constexpr std::string_view unixPath = "unix:path=";
    if (address.empty()) return false;
    if (!address.starts_with(unixPath)) return true;
    std::string_view path = address.substr(unixPath.size());
    // Cuts further keys off: "/run/bus,guid=1" becomes "/run/bus". Without a comma the whole text
    // stays.
    path = path.substr(0, path.find(','));
    // An escaped path is not decoded here: trust it rather than call a real bus missing.
    if (path.find('%') != std::string_view::npos) return true;
    return !path.empty() && existsQuietly(std::filesystem::path(path));
}

} // namespace

bool SessionBus::present() { return present(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")); }

bool SessionBus::present(const char* address, const char* runtimeDirectory) {
    if (address && *address) {
        std::string_view rest(address);
        while (true) {
            const auto end = rest.find(';');
            // One reachable entry is enough. Empty entries, as after a trailing ";", do not count.
            if (reachable(rest.substr(0, end))) return true;
            if (end == std::string_view::npos) return false;
            rest.remove_prefix(end + 1);
        }
    }
    return runtimeDirectory && *runtimeDirectory == '/' &&
           existsQuietly(std::filesystem::path(runtimeDirectory) / "bus");
}

} // namespace quillabode
