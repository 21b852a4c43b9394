/*
 * Runs real shell scripts from a commands folder inside a temporary home and checks which ones are
 * accepted, what running them returns and what installing the bundled defaults leaves on disk.
 * Each script first appends its name to a log, so a test can tell a command that was refused from
 * one that ran and failed. The temporary home is created before the commands object, so both work
 * on the same folder. Environment variables are replaced for the length of a test to choose which
 * notification tools can be found and where settings are written.
 */
#include "Focus/FocusModeCommands.hpp"
#include "Focus/FocusModeLink.hpp"
#include "Foundation/ProcessRunner.hpp"

#include "FocusLinkSupport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

const std::string on(FocusModeLink::onShortcut), off(FocusModeLink::offShortcut);

fs::path bundledDefaults() { return fs::path(QUILLABODE_SOURCE_DIR) / "Resources" / "focus-shortcuts"; }

// Reads one GNOME notification setting through the command line tool. The output keeps its line
// end, hence the "false\n" in the comparisons.
std::string gsettings(const std::string& arguments) {
    ProcessRequest request;
    request.executable = "gsettings";
    request.searchPath = true;
    request.arguments = {"get", "org.gnome.desktop.notifications", arguments};
    return ProcessRunner::run(request).output;
}

} // namespace

TEST(FocusModeCommands, RunsOnlyRegularFilesThatOnlyTheUserCanChange) {
    FocusCommandsHome home;
    FocusModeCommands commands;
    home.command("trusted", "echo fine");
    home.command("group-writable");
    ::chmod((home.folder / "group-writable").c_str(), 0720);
    home.command("world-writable");
    ::chmod((home.folder / "world-writable").c_str(), 0702);
    home.command("not-executable");
    ::chmod((home.folder / "not-executable").c_str(), 0600);
    // The target would be accepted under its own name, but the link itself is examined and is not
    // a regular file.
    fs::create_symlink(home.folder / "trusted", home.folder / "link");
    fs::create_directory(home.folder / "folder");

    EXPECT_EQ(commands.run("trusted", 10), "fine\n");
    EXPECT_EQ(commands.distrust("trusted"), std::nullopt);
    // Mode 0720 lets the group write, 0702 lets everyone else write, and 0600 has no execute bit.
    // A name with a path in it is refused as a name, even though "../trusted" resembles a command
    // that exists.
    const std::pair<const char*, const char*> refused[] = {
        {"group-writable", "the file is writable by others"},
        {"world-writable", "the file is writable by others"},
        {"not-executable", "not executable"},
        {"link", "not a regular file"},
        {"folder", "not a regular file"},
        {"missing", "missing"},
        {"../trusted", "not a command name"},
        {"", "not a command name"},
    };
    LogCapture log;
    for (const auto& [name, reason] : refused) {
        EXPECT_EQ(commands.distrust(name), std::optional<std::string>(reason)) << name;
        EXPECT_EQ(commands.run(name, 10), std::nullopt) << name;
    }
    // The single line comes from the accepted run above; asking distrust for a reason does not run
    // the file.
    EXPECT_EQ(home.runs(), "trusted\n") << "none of the refused files ran";
    EXPECT_TRUE(log.contains("Focus shortcut group-writable not run: the file is writable by others"));
    EXPECT_EQ(commands.list(), "trusted\n");
}

// The command's own mode is fine here. Whoever can write to the folder can swap the files in it,
// so the folder's mode alone rules out every command and empties the list.
TEST(FocusModeCommands, RefusesEverythingInAFolderOthersCanWrite) {
    FocusCommandsHome home;
    home.command(on);
    FocusModeCommands commands;
    ::chmod(home.folder.c_str(), 0777);
    EXPECT_EQ(commands.distrust(on), std::optional<std::string>("the folder is writable by others"));
    EXPECT_EQ(commands.run(on, 10), std::nullopt);
    EXPECT_EQ(commands.list(), "");
    EXPECT_EQ(home.runs(), "");
}

// Giving a file away needs root, so the test is skipped for ordinary users.
TEST(FocusModeCommands, RefusesFilesOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    FocusCommandsHome home;
    home.command(on);
    ASSERT_EQ(::chown((home.folder / on).c_str(), 65534, 65534), 0);
    FocusModeCommands commands;
    EXPECT_EQ(commands.distrust(on), std::optional<std::string>("the file belongs to another user"));
    EXPECT_EQ(commands.run(on, 10), std::nullopt);
    // The file still belongs to the other user, yet the reason now names the folder: the folder is
    // checked before the file.
    ASSERT_EQ(::chown(home.folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(commands.distrust(on), std::optional<std::string>("the folder belongs to another user"));
}

TEST(FocusModeCommands, CountsFailuresTimeoutsAndReplacesInvalidText) {
    FocusCommandsHome home;
    home.command("fails", "exit 1");
    // With exec, sleep takes the place of the shell, so the time limit acts on the sleeping
    // process itself and not on a shell waiting for it.
    home.command("hangs", "exec sleep 30");
    // The shell's printf turns \377 into the byte 0xFF, which is never valid UTF-8. It comes back
    // as the replacement character, and the text around it is kept.
    home.command("binary", "printf 'a\\377b'");
    FocusModeCommands commands;
    EXPECT_EQ(commands.run("fails", 10), std::nullopt);
    EXPECT_EQ(commands.run("hangs", 0.2), std::nullopt);
    EXPECT_EQ(commands.run("binary", 10), "a\uFFFDb");
}

TEST(FocusModeCommands, InstallsTheDefaultsPrivatelyAndTheyToggleGnomeBanners) {
    FocusCommandsHome home;
    // The keyfile backend makes GSettings write to a plain file under the user's configuration
    // folder, so the test leaves the desktop's real settings alone.
    ScopedVariable backend("GSETTINGS_BACKEND", "keyfile");
    // The fixture has already made the folder. Removing it makes install create it, so the
    // permissions checked below are the ones install chose.
    fs::remove_all(home.folder);
    FocusModeCommands commands(FocusModeCommands::defaultFolder(), bundledDefaults());
    EXPECT_FALSE(FocusModeLink::installed(commands.list()));

    ASSERT_EQ(commands.install(), std::nullopt);
    EXPECT_TRUE(FocusModeLink::installed(commands.list()));
    // The mask leaves out the set-id and sticky bits, so exactly 0700 is compared.
    EXPECT_EQ(fs::status(home.folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(home.folder / on).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readText(home.folder / on), readText(bundledDefaults() / on));

    ASSERT_TRUE(commands.run(on, 20));
    EXPECT_EQ(gsettings("show-banners"), "false\n");
    ASSERT_TRUE(commands.run(off, 20));
    EXPECT_EQ(gsettings("show-banners"), "true\n");
    // The settings went to the temporary home, not anywhere shared.
    EXPECT_TRUE(fs::exists(home.home.path() / ".config/glib-2.0/settings/keyfile"));
}

TEST(FocusModeCommands, DefaultsPreferARunningDunst) {
    FocusCommandsHome home;
    const fs::path bin = home.home.path() / "bin";
    const fs::path calls = home.home.path() / "dunstctl.log";
    writeScript(bin / "dunstctl", "echo \"$*\" >> '" + calls.string() + "'\nexit 0");
    // The folder with the script comes first in the search path; the system folders stay because
    // the commands are shell scripts that may need ordinary tools.
    ScopedVariable path("PATH", bin.string() + ":/usr/bin:/bin");
    FocusModeCommands commands(FocusModeCommands::defaultFolder(), bundledDefaults());
    ASSERT_EQ(commands.install(), std::nullopt);
    ASSERT_TRUE(commands.run(on, 20));
    ASSERT_TRUE(commands.run(off, 20));
    // Install asks is-paused once to see whether dunst answers. Each command then asks again
    // before it sets the state: 1 + 2 + 2 = 5 lines.
    EXPECT_EQ(readText(calls), "is-paused\nis-paused\nset-paused true\nis-paused\nset-paused false\n");
}

TEST(FocusModeCommands, InstallFailsClearlyWithoutAnythingToSwitch) {
    FocusCommandsHome home;
    fs::remove_all(home.folder);
    // Neither dunstctl nor gsettings can be found.
    ScopedVariable path("PATH", (home.home.path() / "empty").string());
    FocusModeCommands commands(FocusModeCommands::defaultFolder(), bundledDefaults());
    EXPECT_EQ(commands.install(), FocusModeInstallError::unsupportedDesktop);
    EXPECT_EQ(message(FocusModeInstallError::unsupportedDesktop),
              "Found neither dunst nor GNOME notification settings to switch.");
    EXPECT_FALSE(fs::exists(home.folder)) << "nothing installed";

    // The search path is still empty of tools, yet the error is about the defaults, so install
    // looks for its source files before it looks at the desktop.
    FocusModeCommands noDefaults(FocusModeCommands::defaultFolder(), home.home.path() / "nothing");
    EXPECT_EQ(noDefaults.install(), FocusModeInstallError::missingDefaults);
}

TEST(FocusModeCommands, InstallKeepsTheUsersCommandsAndSetsUntrustedOnesAside) {
    FocusCommandsHome home;
    ScopedVariable backend("GSETTINGS_BACKEND", "keyfile");
    home.command(on, "echo mine");
    // Mode 0666 fails on two counts, being writable by others and not executable, so install
    // replaces this command while it keeps the other one.
    writeScript(home.folder / off, "echo not trusted", 0666);
    ::chmod(home.folder.c_str(), 0755);
    FocusModeCommands commands(FocusModeCommands::defaultFolder(), bundledDefaults());
    ASSERT_EQ(commands.install(), std::nullopt);
    // Only "mine" comes back because the line with the command's name goes to the log file, not to
    // the output.
    EXPECT_EQ(commands.run(on, 10), "mine\n") << "a working command of the user's stays";
    EXPECT_EQ(readText(home.folder / off), readText(bundledDefaults() / off));
    int asideCount = 0;
    for (const auto& entry : fs::directory_iterator(home.folder)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the name is left open.
        if (entry.path().filename().string().rfind(off + ".replaced-", 0) == 0) {
            ++asideCount;
            EXPECT_NE(readText(entry.path()).find("echo not trusted"), std::string::npos);
        }
    }
    EXPECT_EQ(asideCount, 1);
    EXPECT_EQ(fs::status(home.folder).permissions() & fs::perms::all, fs::perms::owner_all) << "made private again";
}
