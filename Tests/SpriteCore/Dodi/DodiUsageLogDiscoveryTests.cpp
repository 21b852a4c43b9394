/*
 * Checks how the usage logs of two agents are found under a home folder: which files count, in
 * what order they come, how a file is identified, and when its attributes are read again. Each
 * test builds a real folder tree in a temporary place, changes it, and looks at what the next
 * discovery returns. Discoveries keep state between calls, so several tests reuse one object on
 * purpose and compare it with a fresh one or with its count of attribute reads. The last test
 * decides by file system type whether a watch can be relied on.
 */
#include "DodiLogFixtures.hpp"

#include "Dodi/DodiUsageLogDiscovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

TEST(DodiUsageLogDiscovery, FollowsTheAgentsFoldersOnly) {
    AgentHome home;
    TemporaryFolder outside;
    appendText(outside / "real-projects/p/a.jsonl", claudeLine("m1", "2026-01-01T00:00:00Z", 1, 1));
    appendText(outside / "elsewhere/b.jsonl", claudeLine("m2", "2026-01-01T00:00:00Z", 1, 1));
    appendText(outside / "elsewhere.jsonl", claudeLine("m3", "2026-01-01T00:00:00Z", 1, 1));
    // Creating a link does not create the folder that is to hold it, so this comes first.
    fs::create_directories(home.path() / ".claude");
    // A symlinked log folder is followed; links inside it that lead out of it are not.
    fs::create_directory_symlink(outside / "real-projects", home.claude());
    fs::create_directory_symlink(outside / "elsewhere", outside / "real-projects/linked-out");
    fs::create_symlink(outside / "elsewhere.jsonl", outside / "real-projects/p/out.jsonl");
    appendText(outside / "real-projects/.hidden/c.jsonl", claudeLine("m4", "2026-01-01T00:00:00Z", 1, 1));
    appendText(outside / "real-projects/p/deeper/d.jsonl", claudeLine("m5", "2026-01-01T00:00:00Z", 1, 1));
    appendText(outside / "real-projects/p/e.JSONL", claudeLine("m6", "2026-01-01T00:00:00Z", 1, 1));
    appendText(outside / "real-projects/top.jsonl", claudeLine("m7", "2026-01-01T00:00:00Z", 1, 1));

    // For Codex the depth does not matter, but the name does: it must start with rollout- and end
    // in lower-case .jsonl, and neither the file nor a folder on the way may be hidden.
    appendText(home.codex("2026/01/01/rollout-1.jsonl"), "");
    appendText(home.codex("2026/01/01/rollout-2.JSONL"), "");
    appendText(home.codex("2026/01/01/session-3.jsonl"), "");
    appendText(home.codex("2026/.hidden/rollout-4.jsonl"), "");
    appendText(home.codex("2026/01/01/.rollout-5.jsonl"), "");
    appendText(home.codex("rollout-6.jsonl"), "");

    DodiUsageLogDiscovery discovery(home.path());
    const auto claude = discovery.discoverClaude();
    std::vector<std::string> names;
    for (const auto& file : claude.files)
        names.push_back(fs::path(file.path).filename().string());
    // Sorted because this test is about which files are found; their order has a test of its own.
    std::sort(names.begin(), names.end());
    // Claude logs lie exactly one folder below the root, so top.jsonl is too high and d.jsonl too
    // deep. The extension is matched by case, which leaves out e.JSONL. A hidden project folder
    // does count here, unlike for Codex.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jsonl", "c.jsonl"}));
    EXPECT_EQ(claude.state, DodiSourceState::ready);
    // Paths are reported where the files really are, not through the linked log folder. The
    // temporary folder is made canonical too, as it may itself be reached through a link. An rfind
    // from position 0 that gives 0 means "starts with".
    for (const auto& file : claude.files)
        EXPECT_EQ(file.path.rfind(fs::canonical(outside.path()).string(), 0), 0U);

    const auto codex = discovery.discoverCodex();
    names.clear();
    for (const auto& file : codex.files)
        names.push_back(fs::path(file.path).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rollout-1.jsonl", "rollout-6.jsonl"}));
}

TEST(DodiUsageLogDiscovery, OrderAndStates) {
    AgentHome home;
    DodiUsageLogDiscovery discovery(home.path());
    EXPECT_EQ(discovery.discoverClaude().state, DodiSourceState::missing);
    EXPECT_EQ(discovery.discoverCodex().state, DodiSourceState::missing);
    fs::create_directories(home.claude("p"));
    fs::create_directories(home.codex());
    // Folders without a single log give the same state as no folders at all.
    EXPECT_EQ(discovery.discoverClaude().state, DodiSourceState::missing);
    EXPECT_EQ(discovery.discoverCodex().state, DodiSourceState::missing);

    // Appending nothing creates the file, and its time is then set back by the given minutes.
    const auto stamp = [](const fs::path& path, int minutes) {
        appendText(path, "");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    // Taken once so that the six files have exactly equal times and only their names can order
    // them. They are created as b, a, c, so the order of creation cannot pass for a sorted one.
    const auto sameTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"b.jsonl", "a.jsonl", "c.jsonl"}) {
        appendText(home.claude("p") / name, "");
        fs::last_write_time(home.claude("p") / name, sameTime);
        appendText(home.codex(std::string("rollout-") + name), "");
        fs::last_write_time(home.codex(std::string("rollout-") + name), sameTime);
    }
    stamp(home.claude("p/new.jsonl"), 1);
    stamp(home.codex("rollout-new.jsonl"), 1);
    std::vector<std::string> names;
    for (const auto& file : discovery.discoverClaude().files)
        names.push_back(fs::path(file.path).filename().string());
    // The newest comes first. Among equal times Claude logs go up by name and Codex logs go down,
    // as the next check shows. The object is the one that found nothing before, so an earlier
    // empty result must not stick.
    EXPECT_EQ(names, (std::vector<std::string>{"new.jsonl", "a.jsonl", "b.jsonl", "c.jsonl"}));
    names.clear();
    for (const auto& file : discovery.discoverCodex().files)
        names.push_back(fs::path(file.path).filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"rollout-new.jsonl", "rollout-c.jsonl", "rollout-b.jsonl", "rollout-a.jsonl"}));
}

TEST(DodiUsageLogDiscovery, IdentityNamesTheFileNotItsPath) {
    AgentHome home;
    const fs::path file = home.path() / "log.jsonl";
    appendText(file, "a");
    const auto first = DodiUsageLogDiscovery::identity(file);
    // ASSERT, because the value is dereferenced below.
    ASSERT_TRUE(first);
    // device:inode:creation seconds with a fraction
    EXPECT_EQ(std::count(first->begin(), first->end(), ':'), 2);
    // The search starts at the last colon, so the point must belong to the creation time.
    EXPECT_NE(first->find('.', first->rfind(':')), std::string::npos);
    appendText(file, "b");
    // Growing a file must not change its identity, or every append would look like a new log.
    EXPECT_EQ(DodiUsageLogDiscovery::identity(file), first);
    appendText(home.path() / "other.jsonl", "c");
    // The replacement exists beside the old file before the rename, so the two cannot share an
    // inode. The path is the same afterwards, but the identity must differ.
    fs::rename(home.path() / "other.jsonl", file);
    EXPECT_NE(DodiUsageLogDiscovery::identity(file), first);
}

TEST(DodiUsageLogDiscovery, IdentityTextsReadBackOnlyInTheFormWritten) {
    using Id = DodiUsageLogDiscovery::FileIdentity;
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces. A fraction of .25 is exact in a double, so the expected text does not depend on
    // rounding.
    EXPECT_EQ((Id{2049, 7, 1767225600.25}.text()), "2049:7:1767225600.25");
    EXPECT_EQ((Id{0, 0, 0}.text()), "0:0:0.0");
    struct Case {
        std::string text;
        std::optional<Id> id;
    };
    // Reading back is strict so that one identity has one text. A missing fraction, a trailing
    // zero as in 3.50, a leading zero as in 01, a part that is no number and a wrong number of
    // parts are all refused.
    const Case cases[] = {
        {"1:2:3.0", Id{1, 2, 3}},   {"2049:7:1767225600.25", Id{2049, 7, 1767225600.25}},
        {"1:2:3", std::nullopt},    {"1:2:3.50", std::nullopt},
        {"01:2:3.0", std::nullopt}, {"1:/logs/a.jsonl:3.0", std::nullopt},
        {"1:2", std::nullopt},      {"1:2:3.0:4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Id::parse(c.text), c.id) << c.text;
}

namespace {

// What a discovery found, in its order, as one comparable text per file.
std::vector<std::string> found(const DodiUsageLogDiscovery::Discovery& discovery) {
    std::vector<std::string> files;
    for (const auto& file : discovery.files)
        files.push_back(file.path + " " + file.identity() + " " + std::to_string(file.size) + " " +
                        std::to_string(file.modified.secondsSinceReferenceDate));
    // The state goes in as the last entry, so two discoveries without files still differ when
    // their states do.
    files.push_back(std::string(toString(discovery.state)));
    return files;
}

// What a discovery that trusts nothing it kept finds now.
std::vector<std::string> foundAfresh(const fs::path& home, bool codex) {
    // A new object has nothing kept from earlier looks, and watching is turned off before its
    // first discovery. Its attribute reads are its own and do not disturb the counts taken from
    // the object under test.
    DodiUsageLogDiscovery fresh(home);
    fresh.watchesFolders = false;
    return found(codex ? fresh.discoverCodex() : fresh.discoverClaude());
}

} // namespace

// A watched folder from which nothing was reported keeps what was found in it; every change to the logs is
// reported and found as a discovery afresh finds it.
TEST(DodiUsageLogDiscovery, WatchedFoldersAreLookedAtAgainOnlyWhenTheyChange) {
    AgentHome home;
    for (const char* name : {"p/a.jsonl", "p/b.jsonl", "q/c.jsonl"})
        appendText(home.claude(name), claudeLine("m", "2026-01-01T00:00:00Z", 1, 1));
    appendText(home.codex("2026/01/01/rollout-1.jsonl"), "{}\n");
    DodiUsageLogDiscovery discovery(home.path());
    // Both agents are checked after every step, so a change to one must also leave the other's
    // result right.
    const auto agree = [&](const char* step) {
        EXPECT_EQ(found(discovery.discoverClaude()), foundAfresh(home.path(), false)) << step;
        EXPECT_EQ(found(discovery.discoverCodex()), foundAfresh(home.path(), true)) << step;
    };
    agree("first");
    // Taken after the first look, which had to read every file. From here on the count shows what
    // later looks cost.
    const auto reads = discovery.attributeReads();
    agree("nothing changed");
    EXPECT_EQ(discovery.attributeReads(), reads) << "nothing changed, nothing read";

    appendText(home.claude("p/a.jsonl"), claudeLine("n", "2026-01-01T00:00:01Z", 1, 1));
    agree("appended");
    EXPECT_EQ(discovery.attributeReads(), reads + 1) << "only the file that grew is read";

    // The steps build on each other and their order matters: q/d.jsonl is made before its time is
    // set, and q is removed only after its logs have been used.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        // A link is read at every look: what it leads to may change in a folder of its own.
        {"a log that is a link to another", [&] { fs::create_symlink("../p/a.jsonl", home.claude("q/l.jsonl")); }},
        {"the log it leads to grew", [&] { appendText(home.claude("p/a.jsonl"), "{}\n"); }},
        {"a new log", [&] { appendText(home.claude("q/d.jsonl"), "{}\n"); }},
        {"a log removed", [&] { fs::remove(home.claude("p/b.jsonl")); }},
        {"a log replaced",
         [&] {
             // The new log is written elsewhere and moved in whole, so the path stays while the
             // file behind it changes.
             appendText(home.path() / "elsewhere.jsonl", "{}\n{}\n");
             fs::rename(home.path() / "elsewhere.jsonl", home.claude("q/c.jsonl"));
         }},
        {"a log truncated", [&] { fs::resize_file(home.claude("p/a.jsonl"), 3); }},
        {"a modification time set",
         [&] {
             // Only the time changes here, not the size, and it lies in the future, which also
             // moves the log in the order.
             fs::last_write_time(home.claude("q/d.jsonl"), fs::file_time_type::clock::now() + std::chrono::hours(1));
         }},
        {"a new project", [&] { appendText(home.claude("r/e.jsonl"), "{}\n"); }},
        {"a project removed", [&] { fs::remove_all(home.claude("q")); }},
        {"a project renamed away and another in its place",
         [&] {
             // The folder seen before lives on as p-old with its logs, while p is now another
             // folder. Results kept by path alone would mix the two up.
             fs::rename(home.claude("p"), home.claude("p-old"));
             appendText(home.claude("p/f.jsonl"), "{}\n");
         }},
        {"a log in the project now at that place grew", [&] { appendText(home.claude("p/f.jsonl"), "{}\n"); }},
        {"a new Codex day", [&] { appendText(home.codex("2026/01/02/rollout-2.jsonl"), "{}\n"); }},
        {"a Codex log grew", [&] { appendText(home.codex("2026/01/01/rollout-1.jsonl"), "{}\n"); }},
        {"the Codex month removed", [&] { fs::remove_all(home.codex("2026/01")); }},
        {"the projects folder replaced",
         [&] {
             // The root itself is exchanged here, so noticing changes inside the old root is not
             // enough.
             fs::rename(home.claude(), home.path() / "old-projects");
             appendText(home.claude("s/g.jsonl"), "{}\n");
         }},
    };
    // The same discovery object goes through all the steps, so something stale kept at one step
    // can also show up at a later one.
    for (const auto& [step, change] : changes) {
        change();
        agree(step);
    }
}

// A change no watch reports (here a write through a second name of the file, in a folder nobody watches) is
// found at the next look at everything, which comes at the interval, and at every discovery without watches.
TEST(DodiUsageLogDiscovery, ALookAtEverythingFindsWhatNoWatchReports) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), "{}\n");
    fs::create_hard_link(home.claude("p/a.jsonl"), home.path() / "alias.jsonl");
    DodiUsageLogDiscovery watched(home.path());
    DodiUsageLogDiscovery unwatched(home.path());
    unwatched.watchesFolders = false;
    // Each log starts with three bytes, {} and a line feed, and the append below makes it six.
    // at(0) throws if nothing was found.
    ASSERT_EQ(watched.discoverClaude().files.at(0).size, 3U);
    ASSERT_EQ(unwatched.discoverClaude().files.at(0).size, 3U);
    const auto reads = unwatched.attributeReads();

    appendText(home.path() / "alias.jsonl", "{}\n");
    // This relies on the default interval being longer than the time between these two looks.
    EXPECT_EQ(watched.discoverClaude().files.at(0).size, 3U) << "within the interval the file is not read";
    EXPECT_EQ(unwatched.discoverClaude().files.at(0).size, 6U);
    EXPECT_EQ(unwatched.attributeReads(), reads + 1) << "one attribute read per file and discovery";
    // With an interval of zero the next discovery is already due to look at everything, so the
    // test need not wait.
    watched.fullLookInterval = std::chrono::seconds(0);
    EXPECT_EQ(watched.discoverClaude().files.at(0).size, 6U);
}

TEST(DodiUsageLogDiscovery, FoldersThatOthersChangeUnheardAreNotTrustedToAWatch) {
    // The types are held in 64 bits because values such as 0xFF534D42 do not fit a signed 32-bit
    // number. Network file systems and FUSE can be changed from another machine or behind the
    // kernel's back, so no event need arrive for a change there.
    const std::vector<std::pair<std::int64_t, bool>> cases = {
        {0xEF53, true},      // ext4
        {0x9123683E, true},  // btrfs
        {0x01021994, true},  // tmpfs
        {0x6969, false},     // NFS
        {0xFF534D42, false}, // CIFS
        {0xFE534D42, false}, // SMB2
        {0x65735546, false}, // FUSE
        {0x01021997, false}, // 9P
    };
    // A failure prints the type in hexadecimal, so it can be found in the table above.
    for (const auto& [type, trusted] : cases)
        EXPECT_EQ(DodiUsageLogDiscovery::watchHearsEveryChange(type), trusted) << std::hex << type;
}
