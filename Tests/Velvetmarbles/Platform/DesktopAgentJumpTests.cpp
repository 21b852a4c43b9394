#include "Platform/DesktopAgentJump.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Sets $PATH for the span of a test.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    std::optional<std::string> saved_;
};

void writeScript(const std::filesystem::path& path, const std::string& body, unsigned mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
}

std::string waitForFile(const std::filesystem::path& path) {
    // The started program runs on its own; wait for what it writes rather than for a moment.
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(DesktopAgentJump, EditorsByIdentifier) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.microsoft.VSCode", "code"},
        {"com.microsoft.VSCodeInsiders", "code-insiders"},
        {"com.todesktop.230313mzl4w4u92", "cursor"},
        {"com.exafunction.windsurf", "windsurf"},
        {"org.invisible-island.xterm", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, command] : cases)
        EXPECT_EQ(DesktopAgentJump::editorCommand(id), command) << id;
    EXPECT_EQ(DesktopAgentJump::windowClass("org.invisible-island.xterm"), "xterm");
    EXPECT_EQ(DesktopAgentJump::windowClass("xterm"), "xterm");
}

TEST(DesktopAgentJump, FindsOnlyExecutableProgramsInAbsoluteFolders) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    writeScript(folder / "bin" / "code", "exit 0\n");
    writeScript(folder / "bin" / "cursor", "exit 0\n", 0644);
    ScopedPath path("relative:" + (folder / "missing").string() + ":" + (folder / "bin").string());
    EXPECT_EQ(DesktopAgentJump::findOnPath("code"), folder / "bin" / "code");
    EXPECT_FALSE(DesktopAgentJump::findOnPath("cursor")) << "not executable";
    EXPECT_FALSE(DesktopAgentJump::findOnPath("windsurf"));
    EXPECT_FALSE(DesktopAgentJump::findOnPath("bin/code"));

    DesktopAgentJump jump;
    EXPECT_TRUE(jump.reachable(DodiAgentTarget::project("com.microsoft.VSCode", "/tmp")));
    EXPECT_FALSE(jump.reachable(DodiAgentTarget::project("com.todesktop.230313mzl4w4u92", "/tmp")));
    EXPECT_TRUE(jump.reachable(DodiAgentTarget::terminal("/dev/pts/1")));
}

// A folder name that a shell would run stays one argument of the editor.
TEST(DesktopAgentJump, TheEditorGetsTheFolderAsItsOnlyArgument) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    const auto record = folder / "record";
    writeScript(folder / "bin" / "code", "printf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" +
                                             record.string() + ".tmp' '" + record.string() + "'\n");
    // The stand-in's own mv comes from the system's folders.
    ScopedPath path((folder / "bin").string() + ":/usr/bin:/bin");
    const std::string project = "/home/ann/$(touch pwned); echo 'x' shop";
    DesktopAgentJump jump;
    EXPECT_TRUE(jump.jump(DodiAgentTarget::project("com.microsoft.VSCode", project), "com.microsoft.VSCode"));
    EXPECT_EQ(waitForFile(record), "1\n" + project + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    EXPECT_FALSE(DesktopAgentJump::startDetached(folder / "bin" / "missing", {}));
}
