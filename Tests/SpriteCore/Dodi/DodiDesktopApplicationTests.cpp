#include "Dodi/DodiDesktopApplication.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

using Words = std::vector<std::string>;

TEST(DodiDesktopApplication, SplitsExecAsTheDesktopDoes) {
    const std::pair<const char*, std::optional<Words>> cases[] = {
        {"/usr/share/code/code --unity-launch %F", Words{"/usr/share/code/code", "--unity-launch"}},
        {"gnome-terminal", Words{"gnome-terminal"}},
        {R"("/opt/My App/run" --name "a \"b\" c" %U)", Words{"/opt/My App/run", "--name", R"(a "b" c)"}},
        {"env GDK_BACKEND=x11 kitty --single-instance %u",
         Words{"env", "GDK_BACKEND=x11", "kitty", "--single-instance"}},
        {"app --percent=100%% %i %c %k", Words{"app", "--percent=100%"}},
        {"app --file=%f", Words{"app", "--file="}},
        {"  app\t two  ", Words{"app", "two"}},
        {R"("unclosed)", std::nullopt},
        {R"(app "")", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [exec, words] : cases)
        EXPECT_EQ(DodiDesktopApplication::splitCommand(exec), words) << exec;
}

TEST(DodiDesktopApplication, ReadsTheEntryGroupOnly) {
    const auto code = DodiDesktopApplication::parse("code", "# An editor\n"
                                                            "[Desktop Entry]\n"
                                                            "Name=Visual Studio Code\n"
                                                            "Exec=/usr/share/code/code %F\n"
                                                            "Type=Application\n"
                                                            "StartupWMClass=Code\n"
                                                            "[Desktop Action new-empty-window]\n"
                                                            "Exec=/usr/share/code/code --new-window %F\n");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->fileID, "code");
    EXPECT_EQ(code->startupWMClass, "Code");
    EXPECT_EQ(code->command, Words{"/usr/share/code/code"});
    EXPECT_EQ(code->windowClasses(), (Words{"Code"})) << "the file's name and its program are the same class";

    const auto terminal = DodiDesktopApplication::parse(
        "org.gnome.Terminal", "[Desktop Entry]\nType=Application\nExec=gnome-terminal\nName=Terminal\n");
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->windowClasses(), (Words{"org.gnome.Terminal", "gnome-terminal"}));

    const auto wrapped = DodiDesktopApplication::parse(
        "kitty", "[Desktop Entry]\nType=Application\nExec=env A=1 B=2 /usr/bin/kitty-gui %u\n");
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->windowClasses(), (Words{"kitty", "kitty-gui"}));

    for (const char* text : {
             "[Desktop Entry]\nType=Link\nURL=https://example.com\n",
             "[Desktop Entry]\nType=Application\n",
             "[Other]\nType=Application\nExec=app\n",
             "[Desktop Entry]\nType=Application\nExec=\"open\n",
             "",
         })
        EXPECT_FALSE(DodiDesktopApplication::parse("x", text)) << text;
}

TEST(DodiDesktopApplication, FindsTheFileOfAnApplicationIdentifier) {
    const std::pair<std::pair<const char*, std::optional<std::string>>, Words> cases[] = {
        {{"com.microsoft.VSCode", "code"}, Words{"com.microsoft.VSCode", "code", "vscode"}},
        {{"org.gnome.Terminal", std::nullopt}, Words{"org.gnome.Terminal", "terminal"}},
        {{"net.kovidgoyal.kitty", std::nullopt}, Words{"net.kovidgoyal.kitty", "kitty"}},
        {{"xterm", std::nullopt}, Words{"xterm"}},
        {{"../../etc/passwd", std::nullopt}, Words{}},
        {{"", std::nullopt}, Words{}},
    };
    for (const auto& [input, ids] : cases)
        EXPECT_EQ(DodiDesktopApplication::candidateFileIDs(input.first, input.second), ids) << input.first;

    TemporaryFolder home;
    TemporaryFolder system;
    std::filesystem::create_directories(home / "applications");
    std::filesystem::create_directories(system / "applications");
    std::ofstream(system / "applications" / "code.desktop")
        << "[Desktop Entry]\nType=Application\nExec=/usr/share/code/code %F\nStartupWMClass=Code\n";
    std::ofstream(home / "applications" / "org.gnome.Terminal.desktop") << "[Desktop Entry]\nType=Link\n";
    std::ofstream(system / "applications" / "org.gnome.Terminal.desktop")
        << "[Desktop Entry]\nType=Application\nExec=gnome-terminal\n";
    const std::vector<std::filesystem::path> folders{home.path(), system.path()};

    const auto code = DodiDesktopApplication::find("com.microsoft.VSCode", "code", folders);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->fileID, "code");
    EXPECT_EQ(code->startupWMClass, "Code");
    const auto terminal = DodiDesktopApplication::find("org.gnome.Terminal", std::nullopt, folders);
    ASSERT_TRUE(terminal) << "a file that is no application hides none of the later folders";
    EXPECT_EQ(terminal->command, Words{"gnome-terminal"});
    EXPECT_FALSE(DodiDesktopApplication::find("org.example.Missing", std::nullopt, folders));
}

} // namespace
