#include "Breathing/BreathingSessionStore.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Foundation/StoreFileHold.hpp"
#include "Foundation/TimeZone.hpp"
#include "Ledger/VerivuStore.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

namespace fs = std::filesystem;

const Date holdNow = Date::fromUnix(1'746'700'000);

/// An owner of one of the stores, as the application names it, and how it loads its file.
struct HeldStore {
    std::string owner;
    std::string thing;
    std::string fileName;
    std::function<void(const fs::path&)> load;
};

std::vector<HeldStore> heldStores() {
    return {
        {"Zozed", "timer", FocusTimerStore::fileName,
         [](const fs::path& file) { (void)FocusTimerStore(file).loadForZozed(holdNow); }},
        {"Vida", "session", BreathingSessionStore::fileName,
         [](const fs::path& file) { (void)BreathingSessionStore(file).load(); }},
        {"Verivu", "ledger", VerivuStore::fileName,
         [](const fs::path& file) { (void)VerivuStore(file).load(holdNow, TimeZone::utc()); }},
    };
}

/// How often the words stand in the line, whatever their case.
std::size_t timesSaid(std::string line, std::string words) {
    const auto lower = [](std::string& text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(line);
    lower(words);
    std::size_t count = 0;
    for (auto at = line.find(words); at != std::string::npos; at = line.find(words, at + words.size()))
        ++count;
    return count;
}

} // namespace

TEST(StoreFileHold, AFileThatCannotBeReadIsSaidOnceInPlainWordsAndReadWhenItCan) {
    for (const auto& store : heldStores()) {
        SCOPED_TRACE(store.owner);
        TemporaryFolder folder;
        const fs::path file = folder / store.fileName;
        // There, but not readable: a folder stands in the file's place.
        fs::create_directories(file / "inside");
        LogCapture log;
        StoreFileHold hold(store.owner, store.thing);
        EXPECT_FALSE(hold.read(file, [&] { store.load(file); }));
        EXPECT_TRUE(hold.unread());
        EXPECT_EQ(hold.problem(), "Can\u2019t read " + store.fileName + ": Is a directory");
        ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
        const std::string line = log.lines().front();
        EXPECT_EQ(line, store.owner + " could not read its " + store.thing + " \u201c" + file.string() +
                            "\u201d: Is a directory");
        EXPECT_EQ(timesSaid(line, "could not read"), 1u) << line;

        // The same problem at the next try is not said again, and nothing is saved meanwhile.
        EXPECT_FALSE(hold.read(file, [&] { store.load(file); }));
        bool saved = false;
        EXPECT_FALSE(hold.save(file, [&] { saved = true; }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(log.lines().size(), 1u);

        // Readable again (no file at all reads as a fresh store): the hold lets go.
        fs::remove_all(file);
        EXPECT_TRUE(hold.read(file, [&] { store.load(file); }));
        EXPECT_FALSE(hold.unread());
        EXPECT_FALSE(hold.problem());
    }
}
