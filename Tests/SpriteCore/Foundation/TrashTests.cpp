/*
 * Moves files, folders and links through Trash::moveToTrash inside a temporary home and checks
 * both halves of the outcome: the item under .local/share/Trash/files and its record under
 * .local/share/Trash/info. The path that moveToTrash returns is the item's new place, so later
 * checks read through it. Each test sets up its own TemporaryHome before the first call, because
 * the expected trash paths lie beneath home.path().
 */
#include "Foundation/Trash.hpp"

#include "Foundation/AtomicFile.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

TEST(Trash, AFolderMovesIntoTheHomeTrashWithItsInfo) {
    TemporaryHome home;
    // The space tests the encoding of the info file: its Path line must say My%20Apps.
    const auto item = home.path() / "My Apps/Quillabode.app";
    writeText(item / "Resources/file.txt", "kept");

    const auto target = Trash::moveToTrash(item);
    EXPECT_EQ(target, home.path() / ".local/share/Trash/files/Quillabode.app");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readText(target / "Resources/file.txt"), "kept");

    const auto info = readText(home.path() / ".local/share/Trash/info/Quillabode.app.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + home.path().string() + "/My%20Apps/Quillabode.app\n")) << info;
    // The key is 13 characters long, so date + 13 is where the value starts. The 19 characters of
    // the time and the closing newline make 20, which also shows that nothing follows the date.
    const auto date = info.find("DeletionDate=");
    // Has to stop the test: npos + 13 wraps round to 12, and the size check would then measure
    // unrelated text.
    ASSERT_NE(date, std::string::npos);
    // A local time without zone: YYYY-MM-DDThh:mm:ss.
    EXPECT_EQ(info.substr(date + 13).size(), 20u) << info;

    struct stat attributes {};
    ASSERT_EQ(::stat((home.path() / ".local/share/Trash/files").c_str(), &attributes), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(attributes.st_mode & 0777, 0700u);
}

TEST(Trash, SecondItemsOfTheSameNameGetFreeNames) {
    TemporaryHome home;
    for (int i = 0; i < 3; ++i)
        writeText(home.path() / "a" / std::to_string(i) / "same.txt", std::to_string(i));
    // The number goes after the extension and starts at 2, since the first item keeps its plain
    // name.
    EXPECT_EQ(Trash::moveToTrash(home.path() / "a/0/same.txt").filename(), "same.txt");
    EXPECT_EQ(Trash::moveToTrash(home.path() / "a/1/same.txt").filename(), "same.txt.2");
    // A leftover without an info file is not overwritten.
    writeText(home.path() / ".local/share/Trash/files/same.txt.3", "leftover");
    EXPECT_EQ(Trash::moveToTrash(home.path() / "a/2/same.txt").filename(), "same.txt.4");
    EXPECT_EQ(readText(home.path() / ".local/share/Trash/files/same.txt.3"), "leftover");
    EXPECT_EQ(readText(home.path() / ".local/share/Trash/files/same.txt.4"), "2");
    // The skipped number must not leave a record that would pair with the leftover.
    EXPECT_FALSE(fs::exists(home.path() / ".local/share/Trash/info/same.txt.3.trashinfo"));
}

TEST(Trash, ALinkIsTrashedAsALink) {
    TemporaryHome home;
    writeText(home.path() / "real.txt", "real");
    fs::create_symlink(home.path() / "real.txt", home.path() / "link.txt");
    // The link itself moves. Following it would carry real.txt away instead.
    const auto target = Trash::moveToTrash(home.path() / "link.txt");
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(readText(home.path() / "real.txt"), "real");
}

TEST(Trash, NothingToTrashIsAnErrorAndLeavesNoInfo) {
    TemporaryHome home;
    EXPECT_THROW(Trash::moveToTrash(home.path() / "missing"), FileError);
    std::error_code error;
    // Passes if the info folder was never made or is empty. The first test short-circuits, so
    // is_empty sees only an existing folder.
    EXPECT_TRUE(!fs::exists(home.path() / ".local/share/Trash/info") ||
                fs::is_empty(home.path() / ".local/share/Trash/info", error));
}
