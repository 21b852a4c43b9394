#pragma once

#include "Foundation/Json.hpp"

#include "TestSupport.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode::orlek::testing {

/// Debian's Node.js, which the stand-in scripts run on.
inline std::filesystem::path nodeExecutable() { return "/usr/bin/node"; }

/// A stand-in script from the test data copied into place.
inline void installStandIn(const std::string& name, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QUILLABODE_TEST_DATA) / "orlek" / name, to,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

/// Every JSON line of a record file written by a stand-in.
inline std::vector<Json> recordedLines(const std::filesystem::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (auto parsed = parseJson(line)) lines.push_back(*parsed);
    return lines;
}

/// What can stand where a small plain file is expected. A link to /dev/zero is left out: read by mistake, it
/// takes all the machine's memory before the test can fail.
enum class Planted { pipe, folder, oversized };

inline const char* name(Planted what) {
    switch (what) {
    case Planted::pipe: return "a pipe nobody writes";
    case Planted::folder: return "a folder";
    case Planted::oversized: return "a file past the limit";
    }
    return "";
}

/// Puts it at `at`; an oversized file is `text` padded with spaces past `limit` bytes.
inline void plant(Planted what, const std::filesystem::path& at, const std::string& text, std::size_t limit) {
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::remove_all(at);
    switch (what) {
    case Planted::pipe: ::mkfifo(at.c_str(), 0600); return;
    case Planted::folder: std::filesystem::create_directory(at); return;
    case Planted::oversized: quillabode::testing::writeText(at, text + std::string(limit, ' ')); return;
    }
}

/// The call's result, or none when it is still running after a minute (waiting on a pipe): then the pipe at
/// `pipe` gets a writer, so that the call returns and the test fails instead of hanging.
template <class Call>
auto withoutHanging(const std::filesystem::path& pipe, Call call) -> std::optional<decltype(call())> {
    auto running = std::async(std::launch::async, std::move(call));
    if (running.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return running.get();
    // A writer that comes and goes wakes an open that waits, and what it reads then ends at once.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    running.wait();
    return std::nullopt;
}

} // namespace quillabode::orlek::testing
