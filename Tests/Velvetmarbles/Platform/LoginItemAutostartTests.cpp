/*
 * Checks the desktop entry that starts the program at login: how a path is written into its Exec
 * line and read back, and how registering, unregistering, status and bringUpToDate act on the
 * file. The status follows from what is on disk, namely the entry's text and whether the
 * executable exists, so the tests steer it by writing and deleting files. Tests that touch the
 * disk work inside a TemporaryHome. Success is reported as an empty optional and failure as a
 * text.
 */
#include "Platform/LoginItemAutostart.hpp"

#include "Foundation/Paths.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// desktop-file-validate's verdict on a file: its output, empty when it found nothing to say.
std::optional<std::string> validate(const std::filesystem::path& file) {
    // No value means the tool is not installed, which the caller must keep apart from an empty
    // output, the verdict on a valid file.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        const int status = pclose(pipe);
        // A failing exit without any output would otherwise read as a valid file, so the status
        // becomes the output.
        if (WEXITSTATUS(status) != 0 && output.empty()) output = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return output;
}

/// An executable file at the path.
void makeExecutable(const std::filesystem::path& path) {
    writeText(path, "#!/bin/sh\n");
    // Without further options this replaces the whole mode, leaving read, write and execute for
    // the owner alone.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

} // namespace

TEST(LoginItemAutostart, QuotesTheExecutableOnlyWhenItMustAndEscapesForBothLayers) {
    // Exec values pass through two layers: quoting of the argument, then escaping of the string in
    // the file. For a\b the quoting doubles the backslash and the string layer doubles both again,
    // giving four. For a"b the quoting adds one backslash, which becomes two, and the quote itself
    // stays single. A percent sign is doubled because it starts a field code, but it does not call
    // for quotes by itself. A space or an apostrophe calls for quotes without being escaped.
    const struct {
        const char* path;
        const char* exec;
    } table[] = {
        {"/usr/bin/quillabode", "/usr/bin/quillabode"},
        {"/opt/My Apps/quillabode", "\"/opt/My Apps/quillabode\""},
        {"/opt/100%/quillabode", "/opt/100%%/quillabode"},
        {"/opt/a\"b/q", "\"/opt/a\\\\\"b/q\""},
        {"/opt/a$b/q", "\"/opt/a\\\\$b/q\""},
        {"/opt/a`b/q", "\"/opt/a\\\\`b/q\""},
        {"/opt/a\\b/q", "\"/opt/a\\\\\\\\b/q\""},
        {"/opt/it's/q", "\"/opt/it's/q\""},
        {"/opt/50% off & more/q", "\"/opt/50%% off & more/q\""},
        {"/opt/émigré/q", "/opt/émigré/q"},
    };
    for (const auto& row : table)
        EXPECT_EQ(LoginItemAutostart::execValue(row.path), row.exec) << row.path;
}

TEST(LoginItemAutostart, ReadsBackTheProgramOfAnEntry) {
    // Each path needs a different part of the quoting undone, so reading back has to reverse both
    // layers and the doubled percent sign exactly.
    for (const char* path : {"/usr/bin/quillabode", "/opt/My Apps/quillabode", "/opt/100%/quillabode", "/opt/a\"b/q",
                             "/opt/a$b/q", "/opt/a`b/q", "/opt/a\\b/q", "/opt/it's/q", "/opt/50% off & more/q"}) {
        const auto entry = LoginItemAutostart::desktopEntry(path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(LoginItemAutostart::execProgram(*entry), path);
    }
    // Only the program is returned, without its arguments. An Exec in another group does not
    // count, and a quote that is never closed yields nothing rather than a guess at the rest.
    EXPECT_EQ(LoginItemAutostart::execProgram("[Desktop Entry]\nExec=/usr/bin/q --flag\n"), "/usr/bin/q");
    EXPECT_EQ(LoginItemAutostart::execProgram("[Other]\nExec=/usr/bin/q\n"), std::nullopt);
    EXPECT_EQ(LoginItemAutostart::execProgram("[Desktop Entry]\nExec=\"/usr/bin/q\n"), std::nullopt);
    EXPECT_EQ(LoginItemAutostart::execProgram("[Desktop Entry]\nName=Q\n"), std::nullopt);
}

// An entry left by a build folder that was deleted, or by an earlier installation, follows the program that runs.
TEST(LoginItemAutostart, AnEntryNamingAMissingProgramIsBroughtUpToDate) {
    TemporaryHome home;
    const auto entry = Paths::configHome() / "autostart" / "quillabode.desktop";
    const auto installed = home.path() / ".local" / "bin" / "quillabode";
    const auto build = home.path() / "build folder" / "quillabode";
    makeExecutable(installed);
    makeExecutable(build);
    // Stands for the installed program as it runs. The build folder's copy shares the same entry
    // file, so either can be the one the entry names.
    LoginItemAutostart running(installed, entry);

    EXPECT_FALSE(running.bringUpToDate()) << "no entry";
    EXPECT_FALSE(std::filesystem::exists(entry));

    LoginItemAutostart(build, entry).registerItem();
    EXPECT_FALSE(running.bringUpToDate()) << "the named program still exists";
    EXPECT_EQ(LoginItemAutostart::execProgram(readText(entry)), build.string());

    std::filesystem::remove_all(build.parent_path());
    // The entry now names a deleted program, which alone would call for an update, but the added
    // Hidden line records a choice that must survive. The text is compared afterwards to show that
    // not a byte changed.
    const std::string switchedOff = *LoginItemAutostart::desktopEntry(build) + "Hidden=true\n";
    writeText(entry, switchedOff);
    EXPECT_FALSE(running.bringUpToDate()) << "the user switched it off";
    EXPECT_EQ(readText(entry), switchedOff);

    // A bare name has no path whose existence could be checked, so it must not be taken for a
    // missing program.
    writeText(entry, "[Desktop Entry]\nType=Application\nExec=quillabode\n");
    EXPECT_FALSE(running.bringUpToDate()) << "a program looked up in the search path";

    // The same entry as before without the Hidden line: a full path, nothing there, and not
    // switched off. Only now is it rewritten.
    writeText(entry, *LoginItemAutostart::desktopEntry(build));
    EXPECT_TRUE(running.bringUpToDate());
    EXPECT_EQ(readText(entry), *LoginItemAutostart::desktopEntry(installed));
    EXPECT_EQ(running.status(), LoginItemStatus::enabled);
    // The entry names an existing program after the first update, so a second call finds nothing
    // to do.
    EXPECT_FALSE(running.bringUpToDate());

    // With both programs gone, an update would only swap one dead path for another.
    std::filesystem::remove(installed);
    writeText(entry, *LoginItemAutostart::desktopEntry(build));
    EXPECT_FALSE(running.bringUpToDate()) << "the running program itself is missing";
}

TEST(LoginItemAutostart, RefusesPathsThatNoEntryCanHold) {
    // A relative path would depend on the folder the session starts in, a line break would end the
    // Exec line early, and the third path is not valid UTF-8, the encoding of desktop entries.
    EXPECT_FALSE(LoginItemAutostart::desktopEntry("relative/quillabode"));
    EXPECT_FALSE(LoginItemAutostart::desktopEntry("/opt/new\nline/q"));
    EXPECT_FALSE(LoginItemAutostart::desktopEntry("/opt/\xff\xfe/q"));
    EXPECT_TRUE(LoginItemAutostart::desktopEntry("/opt/q"));
}

TEST(LoginItemAutostart, CreatesAValidEntryAndRemovesIt) {
    TemporaryHome home;
    // The folder name has spaces, an ampersand and a percent sign, so the validator sees both
    // quoting and a doubled percent sign.
    const auto executable = home.path() / "Apps & 100% Tools" / "quillabode";
    makeExecutable(executable);
    LoginItemAutostart item(executable, Paths::configHome() / "autostart" / "quillabode.desktop");
    EXPECT_EQ(item.entry(), home.path() / ".config" / "autostart" / "quillabode.desktop");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const std::string text = readText(item.entry());
    EXPECT_NE(text.find("Exec=\"" + home.path().string() + "/Apps & 100%% Tools/quillabode\"\n"), std::string::npos)
        << text;
    // The mode must be exactly 0600, whatever the umask of the test run.
    EXPECT_EQ(std::filesystem::status(item.entry()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (const auto verdict = validate(item.entry())) {
        EXPECT_EQ(*verdict, "") << text;
    } else {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(item.entry()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Switching off what is already off is no failure.
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
}

TEST(LoginItemAutostart, AnEntrySwitchedOffByTheUserCountsAsOff) {
    TemporaryHome home;
    const auto executable = home.path() / "quillabode";
    makeExecutable(executable);
    const auto entry = home.path() / "autostart" / "quillabode.desktop";
    LoginItemAutostart item(executable, entry);
    // Either line is enough on its own to count as off.
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        writeText(entry, std::string("[Desktop Entry]\nType=Application\nName=Q\nExec=q\n") + line + "\n");
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << line;
    }
    // Registering again replaces it with an entry that starts.
    EXPECT_EQ(item.registerItem(), std::nullopt);
    // The last pass of the loop left a switched-off entry behind, so this holds only if
    // registering drops the old text instead of keeping its lines.
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST(LoginItemAutostart, ReportsFailuresAndAMissingExecutable) {
    TemporaryHome home;
    const auto executable = home.path() / "quillabode";
    makeExecutable(executable);
    // A file where the autostart folder should be.
    writeText(home.path() / "blocked", "not a folder");
    // The entry's parent is a regular file, so creating the folder fails for every user, even one
    // whom permission bits would not stop.
    LoginItemAutostart blocked(executable, home.path() / "blocked" / "quillabode.desktop");
    const auto failure = blocked.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(blocked.status(), LoginItemStatus::notRegistered);

    LoginItemAutostart gone(home.path() / "missing", home.path() / "autostart" / "quillabode.desktop");
    // The missing executable decides here, not the missing entry: with the executable present the
    // same state is notRegistered.
    EXPECT_EQ(gone.status(), LoginItemStatus::notFound);
    EXPECT_TRUE(gone.registerItem().has_value());
    EXPECT_FALSE(std::filesystem::exists(home.path() / "autostart" / "quillabode.desktop"));
}

TEST(LoginItemAutostart, ALinkInTheEntrysPlaceIsReplacedNotWrittenThrough) {
    struct Case {
        const char* name;
        bool targetExists;
    };
    // The dangling case matters because opening such a link for writing would create its target.
    for (const auto& [name, targetExists] : {Case{"link to a file", true}, Case{"dangling link", false}}) {
        SCOPED_TRACE(name);
        TemporaryHome home;
        const auto executable = home.path() / "quillabode";
        makeExecutable(executable);
        const auto target = home.path() / "elsewhere" / "notes.txt";
        std::filesystem::create_directories(target.parent_path());
        if (targetExists) {
            writeText(target, "the user's notes\n");
            // Mode 0644 differs from the 0600 an entry gets, so a mode change that followed the
            // link would show up in the check below.
            std::filesystem::permissions(target,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        }
        const auto entry = home.path() / ".config" / "autostart" / "quillabode.desktop";
        std::filesystem::create_directories(entry.parent_path());
        std::filesystem::create_symlink(target, entry);
        LoginItemAutostart item(executable, entry);

        EXPECT_EQ(item.registerItem(), std::nullopt);
        // is_symlink looks at the link itself, while reading the text would follow it and could
        // not tell the two apart.
        EXPECT_FALSE(std::filesystem::is_symlink(entry));
        EXPECT_EQ(item.status(), LoginItemStatus::enabled);
        EXPECT_NE(readText(entry).find("Exec=" + executable.string()), std::string::npos);
        if (targetExists) {
            EXPECT_EQ(readText(target), "the user's notes\n");
            EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
}
