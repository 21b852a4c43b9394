#pragma once

#include "Foundation/Clock.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace quillabode::orlek {

/// The intern's log: one time-stamped line per message ("2026-01-05T09:30:00Z message"). It holds
/// calendar contents and what the user said, so the file is the user's alone (0600). Lines from any
/// thread are appended whole, and the file is bounded: once it passes the size limit it is renamed
/// to "<name>.1" (replacing an older one) and a new file starts. Nothing here ever fails visibly; the
/// folder is not created, so without it no line is written.
class InternLog {
public:
    static constexpr std::uintmax_t defaultLimit = 5u << 20;

    InternLog(std::filesystem::path file, const Clock& clock, std::uintmax_t limit = defaultLimit);

    void log(std::string_view message);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    const Clock& clock_;
    std::uintmax_t limit_;
    std::mutex mutex_;
};

} // namespace quillabode::orlek
