#pragma once

#include "Focus/FocusModeCommands.hpp"

#include "ScopedVariable.hpp"
#include "TestSupport.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace quillabode::testing {

/// Writes a shell script with the given body and mode.
inline void writeScript(const std::filesystem::path& path, const std::string& body, mode_t mode = 0700) {
    writeText(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), mode);
}

/// A temporary home with the commands' folder (0700) and a log file that scripts append to.
struct FocusCommandsHome {
    TemporaryHome home;
    std::filesystem::path folder = FocusModeCommands::defaultFolder();
    std::filesystem::path log = home.path() / "runs.log";

    FocusCommandsHome() {
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
    }

    /// A command that records its name in the log, then runs the rest of the body.
    void command(const std::string& name, const std::string& body = "exit 0") const {
        writeScript(folder / name, "echo \"" + name + "\" >> '" + log.string() + "'\n" + body);
    }
    std::string runs() const { return std::filesystem::exists(log) ? readText(log) : ""; }
    /// Waits until the commands have recorded exactly these runs (they run in other processes).
    bool waitForRuns(const std::string& expected, double seconds = 10) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (runs() != expected) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

} // namespace quillabode::testing
