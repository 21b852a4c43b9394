#pragma once

#include "Foundation/Logger.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillabode::testing {

/// A fresh temporary folder that is removed at the end of the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Points $HOME and the XDG folders at a temporary home for the span of a test.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};

/// Collects log lines for the span of a test.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

/// Runs the body in a child process that honours file permissions even when the tests run as root: the
/// child gives up the capabilities that override them. Returns the child's exit status: 0 when the body
/// returned, 1 when it threw, 2 when the capabilities could not be given up. Keep the body to file work
/// and report through the files or the exit status: the child's test assertions do not reach the parent.
int runHonouringPermissions(const std::function<void()>& body);

/// Runs the body in a child process that is ended by SIGALRM after `seconds`, so that a body that hangs fails
/// instead of holding the test. Returns the body's result as the exit status (1 when it threw), or 128 and the
/// signal that ended it. Report through the result or the files; the child's assertions do not reach the parent.
int runInChild(const std::function<int()>& body, unsigned seconds = 60);

/// Sets a file's modification time the given seconds into the past.
void setModifiedAgo(const std::filesystem::path& path, int seconds);

/// Writes text to a file, creating folders.
void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

} // namespace quillabode::testing
