/*
 * Exercises the update checker with fakes: a settings store in memory, a workspace that records
 * opened addresses, and a counting framework built by a factory. The public key and the factory
 * given to the constructor decide where a check goes: to the framework when the key is valid and
 * start() has run, otherwise to the product page through the workspace. The tests read the outcome
 * from the callback, the framework's record and the opened addresses. The flag for automatic
 * checks is covered as well, both as kept in the settings and as held by a running framework.
 */
#include "Settings/AppUpdater.hpp"

#include "Foundation/Base64.hpp"
#include "RecordingWorkspace.hpp"
#include "Remote/ControlKeys.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace quillabode;
using quillabode::testing::RecordingWorkspace;

namespace {

/// What a check reached; these fakes answer at once.
std::optional<AppUpdater::CheckResult> checkNow(AppUpdater& updater) {
    // Stays empty if the callback has not run when checkForUpdates returns, so comparing it with
    // an expected result fails. The callback holds a reference to this local, so a workspace that
    // answers later needs its own variable, as the LaterWorkspace test has.
    std::optional<AppUpdater::CheckResult> reached;
    updater.checkForUpdates([&reached](AppUpdater::CheckResult result) { reached = result; });
    return reached;
}

// Writes into a record owned by the test, because the updater receives the framework as a
// unique_ptr and the test keeps no pointer to it. The record must outlive the updater.
struct FakeFramework final : UpdateFramework {
    struct Record {
        int starts = 0;
        int checks = 0;
        bool automatic = true;
    };
    explicit FakeFramework(Record& into) : record(into) {}
    void startUpdater() override { ++record.starts; }
    bool automaticallyChecksForUpdates() const override { return record.automatic; }
    void setAutomaticallyChecksForUpdates(bool value) override { record.automatic = value; }
    void checkForUpdates() override { ++record.checks; }
    Record& record;
};

// Takes Json instead of a string so that a test can also supply an entry of the wrong kind, such
// as the number 5.
Json infoWithKey(Json key) { return Json{{AppUpdater::publicKeyEntry, std::move(key)}}; }

std::string keyOf(std::size_t bytes) { return Base64::encode(std::string(bytes, '\x5a')); }

} // namespace

TEST(AppUpdater, TheKeyMustBeBase64OfExactly32Bytes) {
    const auto valid = keyOf(32);
    // 32 bytes are ten groups of three and two left over, so Base64 gives 11 groups of four
    // characters, the last ending in one padding sign.
    EXPECT_EQ(valid.size(), 44u);
    const Json good(valid);
    EXPECT_TRUE(AppUpdater::isValidPublicKey(&good));

    // 31, 32 and 33 bytes all encode to 44 characters, so the first two entries can only be told
    // apart from a valid key by their decoded length. The next two put a line break inside and
    // after valid text, the 43 characters lack the padding sign, and the rest are not strings.
    const Json bad[] = {Json(keyOf(31)),
                        Json(keyOf(33)),
                        Json(valid.substr(0, 20) + "\n" + valid.substr(20)),
                        Json(valid + "\n"),
                        Json(valid.substr(0, 43)),
                        Json(42),
                        Json(nullptr),
                        Json::array()};
    for (const auto& key : bad)
        EXPECT_FALSE(AppUpdater::isValidPublicKey(&key)) << key.dump();
    // No value at all, unlike Json(nullptr) above, which is a value of kind null. Both must be
    // refused.
    EXPECT_FALSE(AppUpdater::isValidPublicKey(nullptr));
}

TEST(AppUpdater, OnlyAValidKeyStartsTheFramework) {
    MemorySettingsStore defaults;
    RecordingWorkspace workspace;
    FakeFramework::Record record;
    // Captures the record by reference, so every framework built here adds to the same counts and
    // the zero after the loop covers all four updaters.
    const auto factory = [&] { return std::make_unique<FakeFramework>(record); };

    // No info at all, info without the entry, a key one byte short, and a key that is a number.
    for (const auto& info : {std::optional<Json>{}, std::optional<Json>{Json::object()},
                             std::optional<Json>{infoWithKey(keyOf(31))}, std::optional<Json>{infoWithKey(5)}}) {
        AppUpdater updater(info, defaults, workspace, factory);
        EXPECT_FALSE(updater.canCheckAutomatically());
        updater.start();
        EXPECT_FALSE(updater.isStarted());
    }
    EXPECT_EQ(record.starts, 0);

    // Store, workspace and factory are the same as in the loop, so the key alone makes the
    // difference.
    AppUpdater updater(infoWithKey(keyOf(32)), defaults, workspace, factory);
    EXPECT_TRUE(updater.canCheckAutomatically());
    updater.start();
    EXPECT_TRUE(updater.isStarted());
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(checkNow(updater), AppUpdater::CheckResult::checking);
    EXPECT_EQ(record.checks, 1);
    // The framework took the check, so the page must not open as well.
    EXPECT_TRUE(workspace.openedURLs.empty());
}

TEST(AppUpdater, WithoutAFrameworkCheckingOpensTheProductPage) {
    MemorySettingsStore defaults;
    RecordingWorkspace workspace;
    // A valid key, but this platform has no framework to start.
    AppUpdater updater(infoWithKey(keyOf(32)), defaults, workspace, {}, "https://quillabode.example");
    // Nothing would ever check on its own.
    EXPECT_FALSE(updater.canCheckAutomatically());
    // With an empty factory this has to return without starting anything, and the check below then
    // falls back to the page.
    updater.start();
    EXPECT_FALSE(updater.isStarted());
    EXPECT_EQ(checkNow(updater), AppUpdater::CheckResult::pageOpened);
    ASSERT_EQ(workspace.openedURLs.size(), 1u);
    // The origin was passed without a final slash, so this shows that the site's root path is what
    // gets opened.
    EXPECT_EQ(workspace.openedURLs[0], "https://quillabode.example/");
    EXPECT_EQ(AppUpdater::failureText(AppUpdater::CheckResult::pageOpened), std::nullopt);

    // No browser to open it: the caller hears so.
    workspace.openSucceeds = false;
    const auto result = checkNow(updater);
    EXPECT_EQ(result, AppUpdater::CheckResult::noBrowser);
    EXPECT_EQ(AppUpdater::failureText(*result), "No web browser could open the update page.");
}

TEST(AppUpdater, WhatTheOpenerSaysLaterIsWhatTheCallerHears) {
    // Answers only when told to, as xdg-open does when it ends.
    class LaterWorkspace final : public Workspace {
    public:
        using Workspace::openURL;
        bool openURL(const std::string&) override { return true; }
        void openURL(const std::string&, std::function<void(bool)> completion) override {
            // Keeps the callback instead of running it, so the test chooses when the answer comes
            // and what it is.
            pending = std::move(completion);
        }
        void openApplication(const std::filesystem::path&, const std::vector<std::string>&,
                             std::function<void(bool)>) override {}
        std::function<void(bool)> pending;
    };
    for (const bool opened : {false, true}) {
        MemorySettingsStore defaults;
        LaterWorkspace workspace;
        AppUpdater updater(std::nullopt, defaults, workspace, {}, "https://quillabode.example");
        std::optional<AppUpdater::CheckResult> reached;
        updater.checkForUpdates([&reached](AppUpdater::CheckResult result) { reached = result; });
        // openURL has returned without an answer, so a result at this point would be a guess.
        EXPECT_FALSE(reached.has_value());
        ASSERT_TRUE(workspace.pending);
        workspace.pending(opened);
        EXPECT_EQ(reached, opened ? AppUpdater::CheckResult::pageOpened : AppUpdater::CheckResult::noBrowser);
    }
}

TEST(AppUpdater, APlaceholderOriginIsNeverOpened) {
    MemorySettingsStore defaults;
    RecordingWorkspace workspace;
    // The top-level domain .invalid is reserved and never resolves. The check must end with noPage
    // before it reaches the workspace.
    AppUpdater updater(std::nullopt, defaults, workspace, {}, "https://quillabode.invalid");
    const auto result = checkNow(updater);
    EXPECT_EQ(result, AppUpdater::CheckResult::noPage);
    EXPECT_TRUE(workspace.openedURLs.empty());
    EXPECT_EQ(AppUpdater::failureText(*result), "This build has no update page to open.");
}

TEST(AppUpdater, OnlyARealServiceIsShownAsTheProductsPage) {
    // The last label of the host decides, not a substring: notinvalid.com and invalid.example.com
    // contain the word and count as real, while the bare host invalid does not. Letter case makes
    // no difference, and text that is no address is not real.
    const std::pair<const char*, bool> cases[] = {
        {"https://quillabode.example/", true},
        {"https://quillabode.app", true},
        {"https://quillabode.invalid/", false},
        {"https://QUILLABODE.INVALID", false},
        {"https://invalid/", false},
        {"https://notinvalid.com/", true},
        {"https://invalid.example.com/", true},
        {"", false},
        {"not an address", false},
    };
    for (const auto& [address, real] : cases)
        EXPECT_EQ(AppUpdater::namesRealService(address), real) << address;
}

TEST(AppUpdater, AutomaticChecksAreStoredAndReportedOnEveryWrite) {
    MemorySettingsStore defaults;
    RecordingWorkspace workspace;
    AppUpdater updater(std::nullopt, defaults, workspace);
    int changes = 0;
    updater.onChange = [&] { ++changes; };

    // Nothing is stored yet, so this is the default.
    EXPECT_TRUE(updater.automaticChecks());
    defaults.setString(AppUpdater::automaticChecksKey, "no");
    EXPECT_TRUE(updater.automaticChecks()) << "another kind of value reads as on";

    updater.setAutomaticChecks(false);
    EXPECT_FALSE(updater.automaticChecks());
    EXPECT_EQ(defaults.boolean(AppUpdater::automaticChecksKey), false);
    // Writes the value already stored and is still reported, which makes two changes. The string
    // put straight into the store above did not pass through the updater and is not counted.
    updater.setAutomaticChecks(false);
    EXPECT_EQ(changes, 2);
}

TEST(AppUpdater, ARunningFrameworkTakesTheFlagToo) {
    MemorySettingsStore defaults;
    RecordingWorkspace workspace;
    FakeFramework::Record record;
    AppUpdater updater(infoWithKey(keyOf(32)), defaults, workspace,
                       [&] { return std::make_unique<FakeFramework>(record); });
    // Started first, so the write below has a running framework to reach besides the settings.
    updater.start();
    updater.setAutomaticChecks(false);
    EXPECT_FALSE(record.automatic);
    EXPECT_EQ(defaults.boolean(AppUpdater::automaticChecksKey), false);
    // The store still holds false here, so the two sources disagree and the read below shows which
    // one counts.
    record.automatic = true;
    EXPECT_TRUE(updater.automaticChecks()) << "the framework's own flag wins while it runs";
}
