#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillabode {

/// A session bus of our own with a scratch home, so that Evolution Data Server's registry and
/// calendar factory start by D-Bus activation over test calendars and never see the user's. Made before
/// anything in the process touches the session bus; the services end with the bus.
class PrivateEvolutionSession {
public:
    /// Why the session cannot run here, or empty when it can.
    static std::string missingReason() {
        for (const char* path : {"/usr/libexec/evolution-source-registry", "/usr/libexec/evolution-calendar-factory"})
            if (!std::filesystem::exists(path)) return std::string(path) + " is not installed (evolution-data-server)";
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) return "dbus-daemon is not installed";
        return {};
    }

    /// Seeds the local "Personal" calendar with `ics`, the user's mail identity with `address`, and one
    /// more local calendar for each of `moreCalendars` (its id and its iCalendar text).
    PrivateEvolutionSession(const std::string& ics, const std::string& address,
                            const std::vector<std::pair<std::string, std::string>>& moreCalendars = {}) {
        char pattern[] = "/tmp/quillabode-evolution-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        home_ = pattern;
        const std::filesystem::path home(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("GIO_USE_VFS", "local", 1);
        std::filesystem::create_directories(home / ".local/share/evolution/calendar/system");
        std::ofstream(home / ".local/share/evolution/calendar/system/calendar.ics") << ics;
        std::filesystem::create_directories(home / ".config/evolution/sources");
        std::ofstream(home / ".config/evolution/sources/quillabode-test-identity.source")
            << "[Data Source]\nDisplayName=Test identity\nEnabled=true\nParent=\n\n"
               "[Mail Identity]\nAddress="
            << address << "\nName=Test user\n";
        for (const auto& [id, calendarText] : moreCalendars) {
            std::filesystem::create_directories(home / ".local/share/evolution/calendar" / id);
            std::ofstream(home / ".local/share/evolution/calendar" / id / "calendar.ics") << calendarText;
            std::ofstream(home / ".config/evolution/sources" / (id + ".source"))
                << "[Data Source]\nDisplayName=" << id << "\nEnabled=true\nParent=local-stub\n\n"
                << "[Calendar]\nBackendName=local\nSelected=true\n";
        }

        FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (daemon == nullptr) return;
        char line[512];
        std::string busAddress;
        if (std::fgets(line, sizeof line, daemon) != nullptr) busAddress = line;
        if (std::fgets(line, sizeof line, daemon) != nullptr) daemonPid_ = static_cast<pid_t>(std::atol(line));
        ::pclose(daemon);
        while (!busAddress.empty() && (busAddress.back() == '\n' || busAddress.back() == '\r'))
            busAddress.pop_back();
        if (busAddress.empty() || daemonPid_ <= 0) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
        ready_ = true;
    }

    ~PrivateEvolutionSession() {
        if (daemonPid_ > 0) ::kill(daemonPid_, SIGTERM);
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    PrivateEvolutionSession(const PrivateEvolutionSession&) = delete;
    PrivateEvolutionSession& operator=(const PrivateEvolutionSession&) = delete;

    bool ready() const { return ready_; }
    const std::string& home() const { return home_; }

private:
    std::string home_;
    pid_t daemonPid_ = 0;
    bool ready_ = false;
};

} // namespace quillabode
