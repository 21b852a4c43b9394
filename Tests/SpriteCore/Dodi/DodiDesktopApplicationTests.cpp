/*
 * Tests how a desktop entry becomes an application that can be started: splitting its Exec line
 * into words, parsing the entry's text, and finding the right file in a list of data folders. The
 * lookup tests write real files into two temporary folders and pass home before system, because an
 * earlier folder takes precedence. Lookup goes by file identifier first and falls back to window
 * class or program names. Two tests put a named pipe among the files, so they run the lookup on
 * another thread and give it a time limit.
 */
#include "Dodi/DodiDesktopApplication.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

using Words = std::vector<std::string>;

TEST(DodiDesktopApplication, SplitsExecAsTheDesktopDoes) {
    // Field codes such as %F are dropped, even inside a word, so "--file=%f" becomes "--file=",
    // while %% becomes one percent sign. A quoted part stays one word and loses its backslashes.
    // An unclosed quote, an empty quoted word or a line that leaves no words refuses the whole
    // command, rather than giving part of it.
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
    // The optional must hold a value before the lines below dereference it, so this has to stop
    // the test.
    ASSERT_TRUE(code);
    EXPECT_EQ(code->fileID, "code");
    EXPECT_EQ(code->startupWMClass, "Code");
    // The second Exec, with "--new-window", belongs to the action group and must not replace this
    // one.
    EXPECT_EQ(code->command, Words{"/usr/share/code/code"});
    EXPECT_EQ(code->windowClasses(), (Words{"Code"})) << "the file's name and its program are the same class";
    EXPECT_FALSE(code->workingDirectory);

    // The folder must be absolute and may contain spaces. A relative or empty Path leaves the
    // entry valid but without a folder, and of two Path lines the first counts.
    const std::pair<const char*, std::optional<std::filesystem::path>> folders[] = {
        {"Path=/srv/my work\n", std::filesystem::path("/srv/my work")},
        {"Path=relative/folder\n", std::nullopt},
        {"Path=\n", std::nullopt},
        {"Path=/first\nPath=/second\n", std::filesystem::path("/first")},
    };
    for (const auto& [line, folder] : folders) {
        // The tested line is appended to a complete entry, so it still falls in the entry group
        // and nothing else can make the parse fail.
        const auto entry =
            DodiDesktopApplication::parse("x", std::string("[Desktop Entry]\nType=Application\nExec=app\n") + line);
        ASSERT_TRUE(entry) << line;
        EXPECT_EQ(entry->workingDirectory, folder) << line;
    }

    const auto terminal = DodiDesktopApplication::parse(
        "org.gnome.Terminal", "[Desktop Entry]\nType=Application\nExec=gnome-terminal\nName=Terminal\n");
    ASSERT_TRUE(terminal);
    // Without a StartupWMClass the list starts with the file's name, then the program. The
    // comparison covers the order too.
    EXPECT_EQ(terminal->windowClasses(), (Words{"org.gnome.Terminal", "gnome-terminal"}));

    // The program is looked for past env and its assignments and without its folder: "env A=1 B=2
    // /usr/bin/kitty-gui" gives "kitty-gui".
    const auto wrapped = DodiDesktopApplication::parse(
        "kitty", "[Desktop Entry]\nType=Application\nExec=env A=1 B=2 /usr/bin/kitty-gui %u\n");
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->windowClasses(), (Words{"kitty", "kitty-gui"}));

    // In turn: a type other than Application, no Exec, no entry group, an Exec that can't be
    // split, and no text at all. Each refuses the entry as a whole.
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
    // The candidates are the identifier itself, the second name if there is one, then the
    // identifier's last part in lower case: "com.microsoft.VSCode" with "code" ends in "vscode".
    // "xterm" is its own last part and is listed once. An identifier with path separators gives no
    // candidates, which keeps the lookup from leaving the applications folders.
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
    // This file exists in the second folder alone and under the second candidate's name, so the
    // lookup has to go through both lists to reach it.
    std::ofstream(system / "applications" / "code.desktop")
        << "[Desktop Entry]\nType=Application\nExec=/usr/share/code/code %F\nStartupWMClass=Code\n";
    // The Link entry sits in the earlier folder under the same file name as the real application
    // in the later one.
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

// Debian names its xterm files "debian-xterm.desktop" and "debian-uxterm.desktop": with no file by the
// identifier, the window class or process name finds the file by its StartupWMClass, else by its program.
TEST(DodiDesktopApplication, FindsAFileNamedOtherwiseByItsClassOrProgram) {
    TemporaryFolder home;
    TemporaryFolder system;
    std::filesystem::create_directories(home / "applications");
    std::filesystem::create_directories(system / "applications");
    // A near miss: its class and program contain "xterm" but are not equal to it, so a substring
    // match would wrongly pick this file.
    std::ofstream(system / "applications" / "debian-uxterm.desktop")
        << "[Desktop Entry]\nName=UXTerm\nExec=uxterm\nType=Application\nStartupWMClass=UXTerm\n";
    std::ofstream(system / "applications" / "debian-xterm.desktop")
        << "[Desktop Entry]\nName=XTerm\nExec=xterm\nType=Application\nStartupWMClass=XTerm\n";
    // Its program is "xterm" too, but a file whose class names the application comes first.
    std::ofstream(home / "applications" / "a-wrapper.desktop")
        << "[Desktop Entry]\nType=Application\nExec=env LANG=C /usr/bin/xterm -e top\nStartupWMClass=Top\n";
    // This entry has no StartupWMClass, so its program is the way to find it by name. "Footerm"
    // must match "footerm" without regard to case.
    std::ofstream(system / "applications" / "org.example.Launcher.desktop")
        << "[Desktop Entry]\nType=Application\nExec=env GDK_BACKEND=x11 /opt/foo/footerm --tabs %U\n";
    // The class matches the second lookup, but a link is no application. If its type were ignored,
    // it would win over the match by program above.
    std::ofstream(system / "applications" / "z-link.desktop")
        << "[Desktop Entry]\nType=Link\nURL=file:///\nStartupWMClass=footerm\n";
    // The content would match, but the name does not end in ".desktop".
    std::ofstream(system / "applications" / "notes.txt") << "[Desktop Entry]\nType=Application\nExec=footerm\n";
    // A pipe among the files is passed over, never waited on.
    ASSERT_EQ(::mkfifo((home / "applications" / "0-pipe.desktop").c_str(), 0600), 0);
    const std::vector<std::filesystem::path> folders{home.path(), system.path()};

    // The lookups run on a second thread so that the test can stop waiting after a time limit. The
    // lambda refers to the folder list, which is declared earlier and therefore outlives the
    // future.
    auto found = std::async(std::launch::async, [&] {
        return std::vector<std::optional<DodiDesktopApplication>>{
            DodiDesktopApplication::find("org.invisible-island.xterm", std::nullopt, folders, {"xterm", "xterm"}),
            DodiDesktopApplication::find("org.example.Footerm", std::nullopt, folders, {"Footerm"}),
            DodiDesktopApplication::find("org.invisible-island.xterm", std::nullopt, folders, {}),
            DodiDesktopApplication::find("org.example.Missing", std::nullopt, folders, {"missing", ""}),
        };
    });
    ASSERT_EQ(found.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the lookup waited on the pipe";
    const auto results = found.get();
    ASSERT_TRUE(results[0]);
    // The wrapper in the earlier folder also runs xterm, so this result shows that a class match
    // in a later folder beats a program match in an earlier one.
    EXPECT_EQ(results[0]->fileID, "debian-xterm");
    EXPECT_EQ(results[0]->command, Words{"xterm"});
    // The program "xterm" is left out because it equals "XTerm" when case is ignored.
    EXPECT_EQ(results[0]->windowClasses(), (Words{"XTerm", "debian-xterm"}));
    ASSERT_TRUE(results[1]) << "by the program, past env and its folder";
    EXPECT_EQ(results[1]->fileID, "org.example.Launcher");
    EXPECT_FALSE(results[2]) << "without names only the identifier finds a file";
    // The empty name must match nothing, not even an entry that has no StartupWMClass.
    EXPECT_FALSE(results[3]);

    // A file by the identifier still comes before any match by name.
    std::ofstream(system / "applications" / "xterm.desktop") << "[Desktop Entry]\nType=Application\nExec=xterm -ls\n";
    // The identifier's last part now names a file. It wins although debian-xterm still matches by
    // class and the wrapper lies in the earlier folder.
    const auto byID = DodiDesktopApplication::find("org.invisible-island.xterm", std::nullopt, folders, {"xterm"});
    ASSERT_TRUE(byID);
    EXPECT_EQ(byID->fileID, "xterm");
}

// A pipe, a device or a huge file where a desktop file is expected is passed over at once: opening a pipe
// for reading would otherwise wait for a writer for good.
TEST(DodiDesktopApplication, PassesOverWhatIsNoRegularFile) {
    TemporaryFolder home;
    TemporaryFolder system;
    std::filesystem::create_directories(home / "applications");
    std::filesystem::create_directories(system / "applications");
    const auto pipe = home / "applications" / "org.gnome.Terminal.desktop";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Reading this device never reaches an end, so the lookup must look at what the link leads to
    // before it reads.
    std::filesystem::create_symlink("/dev/zero", home / "applications" / "code.desktop");
    // The padding alone is as long as the limit, so with the entry in front the file is larger
    // than allowed. Its head is a valid entry: reading just the first part would wrongly give
    // "huge".
    std::ofstream(home / "applications" / "kitty.desktop") << "[Desktop Entry]\nType=Application\nExec=huge\n"
                                                           << std::string(DodiDesktopApplication::fileLimit, '#');
    // Usable files with the same names go into the later folder, so passing over the bad ones
    // leads to a result that can be checked.
    for (const auto& [name, program] :
         {std::pair{"org.gnome.Terminal", "gnome-terminal"}, std::pair{"code", "code"}, std::pair{"kitty", "kitty"}})
        std::ofstream(system / "applications" / (std::string(name) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nExec=" << program << "\n";
    const std::vector<std::filesystem::path> folders{home.path(), system.path()};

    auto found = std::async(std::launch::async, [&] {
        std::vector<std::optional<DodiDesktopApplication>> results;
        // The identifiers resolve to the three bad files in the home folder. VSCode needs the
        // second name, because its file is called "code.desktop".
        for (const char* id : {"org.gnome.Terminal", "com.microsoft.VSCode", "net.kovidgoyal.kitty"})
            results.push_back(DodiDesktopApplication::find(
                id, id == std::string("com.microsoft.VSCode") ? std::optional<std::string>("code") : std::nullopt,
                folders));
        return results;
    });
    // A future from std::async waits for its thread when it is destroyed. Leaving the test with
    // the lookup still blocked on the pipe would therefore hang, so the pipe is released first.
    if (found.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Lets the stuck lookup go, so the test can end.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // With no reader at the pipe the open fails and there is nothing to close. With one
        // waiting, the open lets it continue and the close gives it an end of file.
        if (writer >= 0) ::close(writer);
        FAIL() << "the lookup waited on the pipe";
    }
    const auto results = found.get();
    ASSERT_EQ(results.size(), 3u);
    for (const auto& result : results)
        ASSERT_TRUE(result) << "the next folder's file is found";
    EXPECT_EQ(results[0]->command, Words{"gnome-terminal"});
    EXPECT_EQ(results[1]->command, Words{"code"});
    EXPECT_EQ(results[2]->command, Words{"kitty"});
}

} // namespace
