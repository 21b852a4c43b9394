#include "Settings/InstallMover.hpp"

#include "Foundation/Json.hpp"
#include "Platform/QtWorkspace.hpp"
#include "PostedActions.hpp"
#include "RecordingWorkspace.hpp"
#include "Settings/ApplicationBundle.hpp"
#include "TestSupport.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* identifier = "app.quillabode.test";

/// An application folder as it is unpacked: a launcher that records its start, its resources, a link.
void stageApplication(const fs::path& folder, const std::string& bundleIdentifier, const std::string& marker = "new") {
    writeText(folder / "quillabode", "#!/bin/sh\necho \"" + marker + " $*\" > \"$HOME/launched.txt\"\n");
    fs::permissions(folder / "quillabode", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    writeText(folder / "Resources/build-info.json", Json{{"CFBundleIdentifier", bundleIdentifier}}.dump());
    writeText(folder / "Resources/characters/clock/manifest.json", "{}");
    fs::create_symlink("build-info.json", folder / "Resources/info-link.json");
}

class InstallMoverTest : public ::testing::Test {
protected:
    InstallMover::Environment environment(Workspace& workspace) {
        InstallMover::Environment environment;
        environment.bundle = source;
        environment.home = home.path();
        environment.bundleIdentifier = identifier;
        environment.workspace = &workspace;
        environment.poster = posted.poster();
        return environment;
    }

    /// Runs a move to its end and returns the results the completion saw.
    std::vector<bool> moveAndWait(InstallMover& mover) {
        std::vector<bool> results;
        const auto mainThread = std::this_thread::get_id();
        mover.move([&](bool moved) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results.push_back(moved);
        });
        EXPECT_TRUE(results.empty()) << "the move returns before its work is done";
        EXPECT_TRUE(posted.waitAndRun(posted.postedCount() + 1));
        return results;
    }

    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(destination.parent_path(), error)) {
            if (entry.path().filename().string().starts_with(".Quillabode-install-")) found.push_back(entry.path());
        }
        return found;
    }

    TemporaryHome home;
    PostedActions posted;
    fs::path source = home.path() / "Downloads/Quillabode.app";
    fs::path destination = home.path() / "Applications/Quillabode.app";
    fs::path trash = home.path() / ".local/share/Trash";
};

} // namespace

TEST_F(InstallMoverTest, CopiesIntoTheUsersApplicationsAndStartsTheCopy) {
    stageApplication(source, identifier);
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});
    EXPECT_EQ(readText(destination / "Resources/characters/clock/manifest.json"), "{}");
    EXPECT_TRUE(fs::is_symlink(destination / "Resources/info-link.json"));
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
    stageApplication(destination, identifier, "old");
    writeText(destination / "old-only.txt", "old");
    RecordingWorkspace workspace;
    InstallMover mover(environment(workspace));

    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(destination / "old-only.txt"));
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

    stageApplication(destination, "org.other.app", "other");
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    EXPECT_EQ(ApplicationBundle::identifier(destination), "org.other.app");
    EXPECT_FALSE(fs::exists(trash / "files"));
    EXPECT_TRUE(leftovers().empty());

    fs::remove_all(destination);
    writeText(destination, "a file of the same name");
    EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    EXPECT_EQ(readText(destination), "a file of the same name");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(workspace.launches.empty());
}

TEST_F(InstallMoverTest, EveryFailureCompletesOnceWithFalse) {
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
        fs::remove(home.path() / "Applications");
    }
    {
        // The running folder holds the destination: copying would never end.
        auto inside = environment(workspace);
        inside.bundle = home.path();
        InstallMover mover(inside);
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
    }
    {
        // The copy is installed but cannot be started.
        workspace.launchSucceeds = false;
        InstallMover mover(environment(workspace));
        EXPECT_EQ(moveAndWait(mover), std::vector<bool>{false});
        EXPECT_TRUE(fs::exists(destination / "quillabode")) << "the copy stays installed";
    }
    EXPECT_EQ(posted.runPending(), 0u);
}

TEST_F(InstallMoverTest, TheCopyReallyStarts) {
    stageApplication(source, identifier);
    QtWorkspace workspace;
    auto settings = environment(workspace);
    InstallMover mover(settings);
    std::vector<bool> results;
    mover.move([&](bool moved) { results.push_back(moved); });
    ASSERT_TRUE(posted.waitAndRun(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 20000));
    EXPECT_EQ(results, std::vector<bool>{true});
    // The started copy creates the file before it writes its line: wait for the line itself.
    const fs::path launched = home.path() / "launched.txt";
    const bool written =
        QTest::qWaitFor([&] { return fs::exists(launched) && readText(launched) == "new \n"; }, 20000);
    ASSERT_TRUE(fs::exists(launched));
    EXPECT_TRUE(written);
    EXPECT_EQ(readText(launched), "new \n");
}

TEST(InstallMoverNames, TemporaryCopiesAreHiddenAndUnique) {
    const auto name = InstallMover::temporaryName();
    EXPECT_TRUE(name.starts_with(".Quillabode-install-")) << name;
    EXPECT_TRUE(name.ends_with(".app")) << name;
    EXPECT_EQ(name.size(), std::string(".Quillabode-install-").size() + 36 + 4);
    const auto uuid = name.substr(20, 36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(hyphen ? uuid[i] == '-' : std::isxdigit(uuid[i]) && !std::islower(uuid[i])) << name;
    }
    EXPECT_NE(name, InstallMover::temporaryName());
    EXPECT_EQ(InstallMover::destination("/home/someone"), "/home/someone/Applications/Quillabode.app");
}
