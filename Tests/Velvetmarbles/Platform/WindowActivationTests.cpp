#include "Platform/WindowActivation.hpp"

#include "ScopedVariable.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The dancer asks for a player's name on the main thread: a pipe where its desktop file is expected is passed
// over at once instead of waiting for a writer for good.
TEST(X11WindowActivation, ANameIsReadOnlyFromAPlainFile) {
    TemporaryFolder home;
    TemporaryFolder system;
    std::filesystem::create_directories(home / "applications");
    std::filesystem::create_directories(system / "applications");
    const auto pipe = home / "applications" / "org.example.Player.desktop";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(system / "applications" / "org.example.Player.desktop")
        << "[Desktop Entry]\nType=Application\nName=Example Player\nExec=player\n";
    ScopedVariable dataHome("XDG_DATA_HOME", home.path().string());
    ScopedVariable dataDirs("XDG_DATA_DIRS", system.path().string());

    X11WindowActivation windows;
    auto name = std::async(std::launch::async, [&] { return windows.applicationName("org.example.Player"); });
    if (name.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Lets the stuck lookup go, so the test can end.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the name waited on the pipe";
    }
    EXPECT_EQ(name.get(), "Example Player");
}

} // namespace
