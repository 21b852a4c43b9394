/*
 * Gives tests a temporary folder, a temporary home, captured log lines, small file helpers and two
 * ways to run code in a child process. The classes undo their effect in their destructors, so
 * their scope sets how long it lasts. Environment variables and the log sink belong to the whole
 * process, so tests that change them affect its other threads too. Both child runners fork, run
 * the body, turn an exception into status 1 and share waitForChild().
 */
#include "TestSupport.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillabode::testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillabode-test-XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::path(buffer.data());
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are left out because changing permissions through one would reach its target,
        // perhaps outside this folder. The iterator enters a folder only on its next step, after
        // the permissions were added.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

TemporaryHome::TemporaryHome() {
    const std::vector<std::pair<std::string, std::string>> variables = {{"HOME", ""},
                                                                        {"XDG_CONFIG_HOME", "/.config"},
                                                                        {"XDG_DATA_HOME", "/.local/share"},
                                                                        {"XDG_CACHE_HOME", "/.cache"}};
    // With the folder /tmp/x, HOME becomes /tmp/x and XDG_CONFIG_HOME becomes /tmp/x/.config. The
    // subfolders are not created here.
    for (const auto& [name, suffix] : variables) {
        const char* old = std::getenv(name.c_str());
        // An unset variable is saved as nullopt, which keeps it apart from an empty one, so the
        // destructor knows to unset it.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), (folder_.path().string() + suffix).c_str(), 1);
    }
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

LogCapture::LogCapture() {
    Log::setSink([this](LogLevel, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

// The sink captures this object, so it is replaced while mutex_ and lines_ still exist.
LogCapture::~LogCapture() { Log::setSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

void writeText(const fs::path& path, const std::string& text) {
    // A bare file name has no parent, so there is no folder to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readText(const fs::path& path) {
    // A file that cannot be opened gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

namespace {

// The child's exit status, or 128 and the signal that ended it.
int waitForChild(pid_t child) {
    int status = 0;
    // A signal handled in the parent can interrupt the wait, which is then simply started again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int runHonouringPermissions(const std::function<void()>& body) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 splits the capability set into two words of 32 bits, hence two elements.
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
        // Capability 1, CAP_DAC_OVERRIDE, is bit 1 of word 0. Only the effective set is reduced,
        // as that is the one the kernel checks.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 1;
        }
        // _exit() does not flush stdio, so this must come first. It also skips the exit handlers
        // and static destructors the child inherited from the parent.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return waitForChild(child);
}

// A hanging body ends with SIGALRM, number 14, so the result is 128 + 14 = 142. An exit status
// keeps only 8 bits, so a body that returns 256 reads as 0. With seconds at 0, alarm() sets no
// limit.
int runInChild(const std::function<int()>& body, unsigned seconds) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::alarm(seconds);
        int status = 0;
        try {
            status = body();
        } catch (...) {
            status = 1;
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    return waitForChild(child);
}

void setModifiedAgo(const fs::path& path, int seconds) {
    const timespec then{std::time(nullptr) - seconds, 0};
    // The access time is moved back along with the modification time.
    const timespec times[2] = {then, then};
    // With this flag a symbolic link has its own times changed, not those of its target.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed");
}

} // namespace quillabode::testing
