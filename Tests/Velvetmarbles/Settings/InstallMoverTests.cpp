/*
 * Runs whole installs inside a temporary home and checks what ends up in the Applications folder,
 * the trash, the application menu and the workspace's list of launches. A mover is built from the
 * fixture's Environment, works away from the calling thread and posts its completion to a queue,
 * which the test empties with waitAndRun. moveAndWait wraps that sequence, returns the results and
 * adds the failure texts to a list shared by the whole test. The source, and whatever should stand
 * at the destination, must be staged before the move starts.
 */
#include "Settings/InstallMover.hpp"

#include "Foundation/Json.hpp"
#include "Platform/LoginItemAutostart.hpp"
#include "Platform/QtWorkspace.hpp"
#include "PostedActions.hpp"
#include "RecordingWorkspace.hpp"
#include "Settings/ApplicationBundle.hpp"
#include "TestSupport.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Goes into both the staged build info and the environment, which makes a staged folder count as
// the same application. The menu entry's file name is built from it too.
constexpr const char* identifier = "app.quillabode.test";

/// An application folder as it is unpacked: a launcher that records its start, its resources, a link.
void stageApplication(const fs::path& folder, const std::string& bundleIdentifier, const std::string& marker = "new") {
    // A shell script plays the program: it writes the marker, a space and its arguments to the
    // home folder. Started without arguments, a new copy therefore leaves "new " and a line break.
    writeText(folder / "quillabode", "#!/bin/sh\necho \"" + marker + " $*\" > \"$HOME/launched.txt\"\n");
    // The copy has to keep the execute bits, or it could not be started.
    fs::permissions(folder / "quillabode", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    writeText(folder / "Resources/build-info.json", Json{{"CFBundleIdentifier", bundleIdentifier}}.dump());
    writeText(folder / "Resources/characters/clock/manifest.json", "{}");
    // The target is relative, so the link still finds its neighbour after the folder is copied.
    fs::create_symlink("build-info.json", folder / "Resources/info-link.json");
}

class InstallMoverTest : public ::testing::Test {
protected:
    // Reads the fixture's paths when called, so a test that changes source must do so first.
    InstallMover::Environment environment(Workspace& workspace) {
        InstallMover::Environment environment;
        environment.bundle = source;
        environment.home = home.path();
        environment.bundleIdentifier = identifier;
        environment.workspace = &workspace;
        environment.poster = posted.poster();
        environment.menuEntries = menu;
        return environment;
    }

    /// Runs a move to its end and returns the results the completion saw.
    std::vector<bool> moveAndWait(InstallMover& mover) {
        std::vector<bool> results;
        const auto mainThread = std::this_thread::get_id();
        // Counted before the move: its thread may post before the move returns.
        const auto before = posted.postedCount();
        mover.move([&](bool moved, const std::string& failure) {
            // The posted completion runs inside waitAndRun below, so it must see the test's thread
            // and not the one that copied.
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results.push_back(moved);
            failures.push_back(failure);
        });
        EXPECT_TRUE(results.empty()) << "the move returns before its work is done";
        // The count runs on through the whole test, which may move more than once, so the target
        // is one more than before and not simply 1.
        EXPECT_TRUE(posted.waitAndRun(before + 1));
        // All results are returned, so comparing with a list of one also catches a completion that
        // ran twice.
        return results;
    }

    // Lists temporary copies left beside the destination. With the error code, a missing
    // Applications folder gives an empty list instead of an exception.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(destination.parent_path(), error)) {
            if (entry.path().filename().string().starts_with(".Quillabode-install-")) found.push_back(entry.path());
        }
        return found;
    }

    // Must stay ahead of the paths below, which are initialised from it in declaration order.
    TemporaryHome home;
    PostedActions posted;
    fs::path source = home.path() / "Downloads/Quillabode.app";
    fs::path destination = home.path() / "Applications/Quillabode.app";
    fs::path trash = home.path() / ".local/share/Trash";
    fs::path menu = home.path() / ".local/share/applications";
    /// What each completion said, in order: empty after a move.
    std::vector<std::string> failures;
};

} // namespace

TEST_F(InstallMoverTest, CopiesIntoTheUsersApplicationsAndStartsTheCopy) {
    stageApplication(source, identifier);
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});
    EXPECT_EQ(readText(destination / "Resources/characters/clock/manifest.json"), "{}");
    EXPECT_TRUE(fs::is_symlink(destination / "Resources/info-link.json"));
    // Compares the link's own target, which must still be relative and not rewritten to a full
    // path.
    EXPECT_EQ(fs::read_symlink(destination / "Resources/info-link.json"), "build-info.json");
    EXPECT_NE(fs::status(destination / "quillabode").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::exists(source)) << "the running copy stays where it is";
    EXPECT_TRUE(leftovers().empty());

    ASSERT_EQ(workspace.launches.size(), 1u);
    EXPECT_EQ(workspace.launches[0].executable, destination / "quillabode");
    EXPECT_TRUE(workspace.launches[0].arguments.empty()) << "no disk image to hand over";
}

TEST_F(InstallMoverTest, AnOlderCopyOfTheSameApplicationGoesToTheTrash) {
    stageApplication(source, identifier);
    // The identifier equals the source's, and that is what permits replacing this folder.
    stageApplication(destination, identifier, "old");
    // The new copy has no such file, so finding it at the destination afterwards would mean the
    // folders were merged and not replaced.
    writeText(destination / "old-only.txt", "old");
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(destination / "old-only.txt"));
    // The desktop trash keeps the content under files and a record of the same name under info;
    // file managers need the record to restore the folder to its old path.
    EXPECT_EQ(readText(trash / "files/Quillabode.app/old-only.txt"), "old");
    const auto info = readText(trash / "info/Quillabode.app.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + destination.string()), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallMoverTest, SomethingElseAtTheDestinationIsLeftAloneAndTheMoveFails) {
    stageApplication(source, identifier);
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    // A complete application, but with another identifier, so it is not the mover's to replace.
    stageApplication(destination, "org.other.app", "other");
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    EXPECT_EQ(ApplicationBundle::identifier(destination), "org.other.app");
    // The other application must not be put in the trash either.
    EXPECT_FALSE(fs::exists(trash / "files"));
    EXPECT_TRUE(leftovers().empty());

    // The second round has a plain file at the path, with no identifier to compare. The same mover
    // is used again, so a failed move must leave it fit for another.
    fs::remove_all(destination);
    writeText(destination, "a file of the same name");
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    EXPECT_EQ(readText(destination), "a file of the same name");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(workspace.launches.empty());
    EXPECT_EQ(failures, (std::vector<std::string>{InstallMover::inTheWayText, InstallMover::inTheWayText}));
}

TEST_F(InstallMoverTest, EveryFailureCompletesOnceWithFalseAndSaysWhy) {
    RecordingWorkspace workspace;
    {
        // No application folder at all.
        InstallMover mover(environment(workspace));
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    }
    stageApplication(source, identifier);
    {
        // The Applications folder cannot be made.
        writeText(home.path() / "Applications", "in the way");
        InstallMover mover(environment(workspace));
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
        // The last case needs a real folder at this path.
        fs::remove(home.path() / "Applications");
    }
    {
        // The running folder holds the destination: copying would never end.
        auto inside = environment(workspace);
        inside.bundle = home.path() / "outer";
        stageApplication(inside.bundle, identifier);
        // With the home inside the bundle, the destination becomes
        // outer/Applications/Quillabode.app, below the very folder to be copied.
        inside.home = inside.bundle;
        InstallMover mover(inside);
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    }
    {
        // The copy is installed but cannot be started.
        workspace.launchSucceeds = false;
        // A false result therefore does not mean that nothing was installed; only the text tells
        // this case from the others.
        InstallMover mover(environment(workspace));
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
        EXPECT_TRUE(fs::exists(destination / "quillabode")) << "the copy stays installed";
    }
    // Nothing more is queued, so none of the four moves can complete a second time.
    EXPECT_EQ(posted.runPending(), 0u);
    // One text for each block above, in their order.
    EXPECT_EQ(failures, (std::vector<std::string>{InstallMover::incompleteText, InstallMover::copyFailedText,
                                                  InstallMover::copyFailedText, InstallMover::notStartedText}));
}

TEST_F(InstallMoverTest, TheCopyReallyStarts) {
    stageApplication(source, identifier);
    QtWorkspace workspace;
    auto settings = environment(workspace);
    InstallMover mover(settings);
    // moveAndWait does not fit here: it returns right after the posted action has run, while a
    // real launch may report its outcome later through the event loop.
    std::vector<bool> results;
    mover.move([&](bool moved, const std::string&) { results.push_back(moved); });
    ASSERT_TRUE(posted.waitAndRun(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 20000));
    EXPECT_EQ(results, std::vector<bool>{true});
    // The started copy creates the file before it writes its line: wait for the line itself.
    const fs::path launched = home.path() / "launched.txt";
    const bool written = QTest::qWaitFor([&] { return fs::exists(launched) && readText(launched) == "new \n"; }, 20000);
    ASSERT_TRUE(fs::exists(launched));
    EXPECT_TRUE(written);
    EXPECT_EQ(readText(launched), "new \n");
}

TEST(InstallMoverNames, TemporaryCopiesAreHiddenAndUnique) {
    const auto name = InstallMover::temporaryName();
    EXPECT_TRUE(name.starts_with(".Quillabode-install-")) << name;
    EXPECT_TRUE(name.ends_with(".app")) << name;
    // The prefix has 20 characters, the UUID 36 and the ending 4, so 60 in all.
    EXPECT_EQ(name.size(), std::string(".Quillabode-install-").size() + 36 + 4);
    const auto uuid = name.substr(20, 36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // A UUID is written in groups of 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8,
        // 13, 18 and 23. The other characters must be hexadecimal digits, with upper-case letters.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(hyphen ? uuid[i] == '-' : std::isxdigit(uuid[i]) && !std::islower(uuid[i])) << name;
    }
    EXPECT_NE(name, InstallMover::temporaryName());
    EXPECT_EQ(InstallMover::destination("/home/someone"), "/home/someone/Applications/Quillabode.app");
}

// Unpacked loose among the user's files, the program's folder is theirs: only the application's own files
// go, and the rest of the folder stays out of the copy.
TEST_F(InstallMoverTest, OnlyTheApplicationsOwnFilesAreCopied) {
    const fs::path downloads = home.path() / "Downloads";
    // Changed before environment() is called below, which makes the whole Downloads folder the
    // bundle to move.
    source = downloads;
    stageApplication(downloads, identifier);
    for (const char* own : {"quillabode-http", "quillabode-now-playing", "libquillabode-audio.so"})
        writeText(downloads / own, std::string("part of ") + own);
    writeText(downloads / "tax-return.pdf", "private");
    writeText(downloads / "holiday" / "photo.jpg", "private");
    // The name begins like the program's own files, so choosing files by that prefix alone would
    // wrongly take the archive along.
    writeText(downloads / "quillabode.tar.gz", "the download itself");
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(destination))
        copied.push_back(entry.path().filename().string());
    // A directory iterator promises no order. Sorted by bytes, the capital R puts Resources ahead
    // of the lower-case names.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Resources", "libquillabode-audio.so", "quillabode", "quillabode-http",
                                                "quillabode-now-playing"}));
    EXPECT_EQ(readText(destination / "quillabode-http"), "part of quillabode-http");
    EXPECT_EQ(readText(destination / "Resources/characters/clock/manifest.json"), "{}");
    EXPECT_EQ(readText(downloads / "tax-return.pdf"), "private") << "the user's files stay where they are";
    ASSERT_EQ(workspace.launches.size(), 1u);
}

TEST_F(InstallMoverTest, AFolderWithoutTheProgramOrItsResourcesIsNotMoved) {
    for (const char* missing : {"quillabode", "Resources"}) {
        SCOPED_TRACE(missing);
        // Staged afresh each round, so just one part is missing at a time.
        fs::remove_all(source);
        stageApplication(source, identifier);
        fs::remove_all(source / missing);
        RecordingWorkspace workspace;
        InstallMover mover(environment(workspace));
        // The list belongs to the fixture and would still hold the text of the first round.
        failures.clear();
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
        EXPECT_EQ(failures, std::vector<std::string>{InstallMover::incompleteText});
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(workspace.launches.empty());
    }
}

// A copy that cannot fit is refused before a byte is copied, and the card says so. Only the application's
// own files count: a large file beside it is no reason to refuse.
TEST_F(InstallMoverTest, ACopyThatDoesNotFitIsRefusedBeforeCopying) {
    source = home.path() / "Downloads";
    stageApplication(source, identifier);
    // 256 KiB against the 64 KiB reported free below, so counting this file would make the first
    // move fail.
    writeText(source / "film.mkv", std::string(256 * 1024, 'x'));
    RecordingWorkspace workspace;
    std::vector<fs::path> asked;
    auto settings = environment(workspace);
    // Replaces the real disk's figure with a fixed one and notes which folder was asked about.
    settings.freeSpace = [&](const fs::path& folder) -> std::uintmax_t {
        asked.push_back(folder);
        return 64 * 1024;
    };
    {
        InstallMover mover(settings);
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true}) << "the film is not the application's";
    }
    // Asked once, and about the parent folder, since the copy itself does not exist yet.
    EXPECT_EQ(asked, std::vector<fs::path>{destination.parent_path()});
    EXPECT_FALSE(fs::exists(destination / "film.mkv"));
    // The first move succeeded, so its traces have to go before the checks below can show that the
    // refused move left none.
    fs::remove_all(destination);
    fs::remove_all(trash);
    workspace.launches.clear();
    failures.clear();

    // This file alone equals the 64 KiB reported free, so the launcher and the other resources
    // push the total over it.
    writeText(source / "Resources" / "big.bin", std::string(64 * 1024, 'x'));
    InstallMover mover(settings);
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    EXPECT_EQ(failures, std::vector<std::string>{InstallMover::noRoomText});
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(workspace.launches.empty());
}

// After a move the desktop's application menu starts the moved copy: its entry, in the user's own folder of
// entries, names the copy's program and icon, and replaces a link planted in its place.
TEST_F(InstallMoverTest, TheMovedCopyIsInTheApplicationMenu) {
    stageApplication(source, identifier);
    const fs::path entry = menu / "app.quillabode.test.desktop";
    fs::create_directories(menu);
    // The link's target does not exist. Writing through the link would create elsewhere.txt
    // outside the menu folder, which is checked after the move.
    fs::create_symlink(home.path() / "elsewhere.txt", entry);
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});

    // symlink_status looks at the entry itself; plain status would follow a link and could take
    // its target for a regular file.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    EXPECT_FALSE(fs::exists(home.path() / "elsewhere.txt"));
    const std::string text = readText(entry);
    EXPECT_EQ(LoginItemAutostart::execProgram(text), (destination / "quillabode").string()) << text;
    // The line breaks on both sides make this a match on a whole line, not on part of a longer
    // path.
    EXPECT_NE(text.find("\nIcon=" + (destination / "Resources" / "icon.png").string() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nName=Quillabode\n"), std::string::npos) << text;
    // The validator is an optional tool: where the shell does not find it, the command returns
    // nonzero and this part is skipped.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
        std::string output;
        // Error output is merged into the pipe, so a complaint on either stream makes the
        // comparison with the empty text fail.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            // fread returns 0 at the end of the output, which ends the loop. The buffer has no
            // terminating zero, so the count must go along with it.
            while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            pclose(pipe);
        }
        EXPECT_EQ(output, "") << text;
    }
}

TEST_F(InstallMoverTest, AFailedMoveAddsNothingToTheMenu) {
    stageApplication(source, identifier);
    stageApplication(destination, "org.other.app", "other");
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    // The test never made this folder, so its absence shows that the failed move did not even
    // prepare for an entry.
    EXPECT_FALSE(fs::exists(menu));
}
