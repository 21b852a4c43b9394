/*
 * Checks what the stores promise about their files on disk, running most tests over each entry of
 * storeCases(). A test prepares a folder, opens the store as the application would, saves a
 * number, and then looks at the bytes, the names, the links and the modes left behind. Unreadable
 * files must stay as they are, damaged ones must be kept under another name, and loading clears
 * out old temporary files. Steps that depend on permissions run inside runHonouringPermissions,
 * which hands back an exit status to check. Two tests call the atomic file functions directly.
 */
#include "StoreCases.hpp"

#include "Foundation/AtomicFile.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// A set, because directory iteration has no fixed order; comparing whole sets also catches
// unexpected extra files.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(StoreFiles, AFileThatCannotBeReadIsNeverReplacedAndTheFailureNamesIt) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / c.fileName;
        writeText(path, "the user's own file");
        ::chmod(path.c_str(), 0200);
        // The callback ends its process with _exit, so it runs apart from the test and reports
        // through the status: 0 for success, or a code explained in the message below. Mode 0200
        // lets the owner write but not read, so a store that skipped the read could still replace
        // the file.
        const int status = runHonouringPermissions([&] {
            LogCapture log;
            const auto save = c.open(path);
            bool threw = false;
            // Looked at after opening but before saving. A store whose saves do not throw must
            // therefore have named the file in the log while loading.
            bool named = log.contains(path.string());
            try {
                save(1);
            } catch (const FileError& error) {
                threw = true;
                named = named || std::string(error.what()).find(path.string()) != std::string::npos;
            }
            if (!named) ::_exit(3);
            // Both directions count: a throw from the settings store fails, and so does silence
            // from the others.
            if (threw != c.saveThrows) ::_exit(4);
        });
        EXPECT_EQ(status, 0)
            << "3: neither the log nor the failure names the file; 4: the save did not fail as the store's saves do";
        ::chmod(path.c_str(), 0600);
        // The file was made readable again just above, so its contents can be compared here.
        EXPECT_EQ(readText(path), "the user's own file");
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{c.fileName});
    }
}

TEST(StoreFiles, AFileThatIsThereButCannotBeReadIsSaidAndNeverTakenAsEmpty) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / c.fileName;
        // A folder in the file's place, which no permission can mend.
        fs::create_directories(path / "inside");
        // Reading a folder fails with the same reason whoever runs the tests, so this part needs
        // no separate process.
        EXPECT_EQ(c.problemReading(path), std::make_error_code(std::errc::is_a_directory).message());
        EXPECT_TRUE(fs::is_directory(path / "inside"));
        fs::remove_all(path);

        // A file the user may not read: said, and neither set aside nor replaced.
        writeText(path, "the user's own file");
        ::chmod(path.c_str(), 0200);
        const int status = runHonouringPermissions([&] {
            // The reason must be the system's own text for a denied permission, not merely some
            // reason.
            if (c.problemReading(path) != std::make_error_code(std::errc::permission_denied).message()) ::_exit(3);
        });
        EXPECT_EQ(status, 0) << "3: loading did not say the file could not be read";
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(readText(path), "the user's own file");
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{c.fileName});

        // Missing, there is nothing to say.
        fs::remove(path);
        // A missing file is a fresh start, not a problem, so no reason is given.
        EXPECT_EQ(c.problemReading(path), std::nullopt);
    }
}

TEST(StoreFiles, ADamagedFileThatCouldNotBeSetAsideIsNotWrittenOverLater) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / "data" / c.fileName;
        writeText(path, "damaged");
        ::chmod((folder / "data").c_str(), 0500);
        // Mode 0500 allows reading and entering the folder but not renaming in it. Loading sees
        // the damage without being able to move the file; once the folder is writable again, the
        // save has to set the file aside before it writes.
        const int status = runHonouringPermissions([&] {
            const auto save = c.open(path); // cannot set the file aside in a folder it may not change
            ::chmod((folder / "data").c_str(), 0700);
            save(5);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(c.numberIn(readText(path)), 5);
        // Besides the new file there must be exactly one other, with the store's aside suffix and
        // the damaged bytes in it. None would mean the old contents were lost.
        int kept = 0;
        for (const auto& name : namesIn(folder / "data")) {
            if (name == c.fileName) continue;
            EXPECT_EQ(name.rfind(c.fileName + c.asideSuffix, 0), 0u) << name;
            EXPECT_EQ(readText(folder / "data" / name), "damaged");
            ++kept;
        }
        EXPECT_EQ(kept, 1);
    }
}

TEST(StoreFiles, LoadingRemovesOnlyTheStoresOwnStaleTemporaryFiles) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / c.fileName;
        // Puts a valid file in place first, so the later load has something to keep and the final
        // check can find 2 in it.
        c.open(path)(2);
        struct Leftover {
            std::string name;
            int ageSeconds;
            bool removed;
        };
        const std::string own = "." + c.fileName + ".";
        // A name is removed when it is a dot, the file name, a dot and six letters or digits, and
        // the file is old enough. The other rows each miss one condition: too young, five or seven
        // characters, a hyphen, another file's name, or no leading dot.
        const std::vector<Leftover> leftovers = {
            {own + "Ab12Cd", 120, true},          {own + "zZ09yY", 3600 * 24 * 30, true},
            {own + "Xy34Zw", 5, false}, // may belong to a save that is running now
            {own + "Ab12C", 120, false},          {own + "Ab12Cd7", 120, false},
            {own + "Ab-2Cd", 120, false},         {".other.json.Ab12Cd", 120, false},
            {c.fileName + ".Ab12Cd", 120, false}, {c.fileName + ".corrupt", 120, false},
        };
        for (const Leftover& leftover : leftovers) {
            writeText(folder / leftover.name, "{");
            setModifiedAgo(folder / leftover.name, leftover.ageSeconds);
        }
        // The name and the age both fit, but this is a folder, so it must stay.
        fs::create_directory(folder / (own + "Dir123"));
        setModifiedAgo(folder / (own + "Dir123"), 120);

        (void)c.open(path);
        std::set<std::string> expected{c.fileName, own + "Dir123"};
        for (const Leftover& leftover : leftovers)
            if (!leftover.removed) expected.insert(leftover.name);
        EXPECT_EQ(namesIn(folder.path()), expected);
        EXPECT_EQ(c.numberIn(readText(path)), 2);
    }
}

TEST(StoreFiles, AFileThatIsASymbolicLinkStaysOneAfterASave) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path target = folder / "dotfiles" / c.fileName;
        const fs::path path = folder / "config" / c.fileName;
        fs::create_directories(folder / "config");
        const auto save = c.open(target);
        save(3);
        // The link's text is relative and is resolved from the folder holding the link, config,
        // not from the working directory. A save that resolved it otherwise would miss the target.
        fs::create_symlink(fs::path("..") / "dotfiles" / c.fileName, path);

        c.open(path)(4);
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(c.numberIn(readText(target)), 4);
        // One name in each folder shows that no temporary file stayed behind on either side of the
        // link.
        EXPECT_EQ(namesIn(folder / "config"), std::set<std::string>{c.fileName});
        EXPECT_EQ(namesIn(folder / "dotfiles"), std::set<std::string>{c.fileName});
    }
}

TEST(StoreFiles, AWriteFollowsAChainOfLinksAndRefusesALoop) {
    TemporaryFolder folder;
    fs::create_symlink("second", folder / "first");
    // The first link is relative and the second absolute, so both kinds are followed in one write.
    // The final target does not exist yet and is created by it.
    fs::create_symlink(folder / "real", folder / "second");
    writeFileAtomically(folder / "first", "text");
    EXPECT_TRUE(fs::is_symlink(folder / "first"));
    EXPECT_TRUE(fs::is_symlink(folder / "second"));
    EXPECT_EQ(readText(folder / "real"), "text");

    // A link to itself never reaches a file, so the write must fail with FileError and leave the
    // link in place.
    fs::create_symlink("loop", folder / "loop");
    EXPECT_THROW(writeFileAtomically(folder / "loop", "text"), FileError);
    EXPECT_TRUE(fs::is_symlink(folder / "loop"));
}

TEST(StoreFiles, FilesArePrivateInPrivateFolders) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / "support" / "deeper" / c.fileName;
        // Neither folder exists yet, so the save has to create both of them as well as the file.
        c.open(path)(6);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        for (const fs::path& made : {folder / "support", folder / "support" / "deeper"}) {
            ASSERT_EQ(::stat(made.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
        }
    }
}

TEST(StoreFiles, AWriteThatReplacesLinksNeverReachesTheLinksTarget) {
    TemporaryFolder folder;
    writeText(folder / "elsewhere" / "theirs", "their file");
    fs::create_directories(folder / "ours");
    fs::create_symlink(folder / "elsewhere" / "theirs", folder / "ours" / "cache.json");
    writeText(folder / "ours" / ".cache.json.Ab12Cd", "{");
    setModifiedAgo(folder / "ours" / ".cache.json.Ab12Cd", 120);
    // The name matches a temporary file of the link's target and is old enough to remove. It would
    // disappear if the cleanup followed the link.
    writeText(folder / "elsewhere" / ".theirs.Ab12Cd", "not ours either");
    setModifiedAgo(folder / "elsewhere" / ".theirs.Ab12Cd", 120);

    // The last argument, false, keeps the cleanup beside the link itself: the leftover in ours
    // goes, and the one in elsewhere stays.
    removeStaleTemporaryFiles(folder / "ours" / "cache.json", staleTemporaryFileSeconds, false);
    // With replaceLink the link gives way to a regular file, whereas the default write above goes
    // through links to their target.
    writeFileAtomically(folder / "ours" / "cache.json", "ours", {.fileMode = 0600, .replaceLink = true});
    EXPECT_FALSE(fs::is_symlink(folder / "ours" / "cache.json"));
    EXPECT_EQ(readText(folder / "ours" / "cache.json"), "ours");
    EXPECT_EQ(readText(folder / "elsewhere" / "theirs"), "their file");
    EXPECT_EQ(namesIn(folder / "ours"), std::set<std::string>{"cache.json"});
    EXPECT_EQ(namesIn(folder / "elsewhere"), (std::set<std::string>{"theirs", ".theirs.Ab12Cd"}));
}
