/*
 * Checks how the place of an application bundle is judged from its path, the home folder and the
 * list of mounted volumes, and how the prompt that offers to move it behaves. classify names the
 * kind of place, shouldAsk decides whether to offer the move, destination gives the target path
 * and diskImageVolume finds the volume the bundle runs from. All of these take their paths as
 * text, so the tests need no such folders on disk. InstallPromptState then steps from asking
 * through moving to finished, with a failure in between if the move goes wrong.
 */
#include "Settings/InstallLocation.hpp"
#include "Settings/InstallPromptState.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Kind = InstallLocation::Kind;

namespace {
const std::string home = "/Users/user1";
}

TEST(InstallLocation, Classification) {
    struct Case {
        // May be a plain absolute path or a file address. Web addresses and relative paths are no
        // file location and give Kind::other.
        std::string bundle;
        std::vector<std::string> volumes;
        Kind expected;
    };
    // Dots are resolved before folders are compared, so /Applications/../Users/user1/Desktop is
    // not taken for /Applications. Folders match by whole names, which keeps "/Applications Extra"
    // out. Translocation is judged before the volumes, as the row with both shows. A path under
    // /Volumes counts as a disk image only if its volume is in the list, and a list entry that is
    // no file location is passed over.
    const Case cases[] = {
        {"/Applications/Quillabode.app", {}, Kind::applications},
        {"/Applications/Utilities/Quillabode.app", {}, Kind::applications},
        {"file:///Applications/Quillabode.app", {}, Kind::applications},
        {"/Applications", {}, Kind::other}, // a folder is not inside itself
        {"/Applications/", {}, Kind::other},
        {"/applications/Quillabode.app", {}, Kind::other}, // case-sensitive
        {"/Applications/../Users/user1/Desktop/Quillabode.app", {}, Kind::other},
        {"/Applications/./Quillabode.app", {}, Kind::applications},
        {"/Users/user1/Applications/Quillabode.app", {}, Kind::userApplications},
        {"/Users/user1/Downloads/Quillabode.app", {}, Kind::downloads},
        {"/Users/user1/Downloads/../Applications/Quillabode.app", {}, Kind::userApplications},
        {"/Applications Extra/Quillabode.app", {}, Kind::other},
        {"/private/var/folders/x/AppTranslocation/1234/d/Quillabode.app", {}, Kind::translocated},
        {"/Volumes/Q/AppTranslocation/Quillabode.app", {"/Volumes/Q"}, Kind::translocated},
        {"/Volumes/Quillabode/Quillabode.app", {"/Volumes/Quillabode"}, Kind::dmgVolume},
        {"/Volumes/Quillabode/Quillabode.app", {}, Kind::other},
        {"/Volumes/Quillabode/Quillabode.app", {"https://example.org/Volumes", "/Volumes/Quillabode"}, Kind::dmgVolume},
        {"https://example.org/Applications/Quillabode.app", {}, Kind::other},
        {"Applications/Quillabode.app", {}, Kind::other}, // relative: not a file location
    };
    for (const auto& item : cases)
        EXPECT_EQ(InstallLocation::classify(item.bundle, home, item.volumes), item.expected) << item.bundle;
    // The home folder must be a usable location too. Otherwise the answer is other, even for a
    // bundle that lies in /Applications.
    EXPECT_EQ(InstallLocation::classify("/Applications/Quillabode.app", "https://example.org/home", {}), Kind::other);
}

TEST(InstallLocation, FoldersAreParameters) {
    // On Linux the home-folder branch is the one that applies; the names stay parameters.
    InstallFolders folders;
    // Replacing this one folder moves the shared place, so /Applications stops counting below,
    // while Applications in the home folder keeps its default name.
    folders.applications = "/opt/applications";
    EXPECT_EQ(InstallLocation::classify("/opt/applications/Quillabode.app", "/home/ann", {}, folders),
              Kind::applications);
    EXPECT_EQ(InstallLocation::classify("/home/ann/Applications/Quillabode.app", "/home/ann", {}, folders),
              Kind::userApplications);
    EXPECT_EQ(InstallLocation::classify("/Applications/Quillabode.app", "/home/ann", {}, folders), Kind::other);
}

TEST(InstallLocation, ShouldAsk) {
    // This identifier differs from the development one, so in the rows that use it the place alone
    // decides.
    const std::string release = "app.quillabode.Quillabode";
    EXPECT_FALSE(InstallLocation::shouldAsk("/Applications/Quillabode.app", home, release));
    EXPECT_FALSE(InstallLocation::shouldAsk("/Users/user1/Applications/Quillabode.app", home, release));
    EXPECT_TRUE(InstallLocation::shouldAsk("/Users/user1/Downloads/Quillabode.app", home, release));
    EXPECT_TRUE(InstallLocation::shouldAsk("/Volumes/Quillabode/Quillabode.app", home, release));
    EXPECT_TRUE(InstallLocation::shouldAsk("/x/AppTranslocation/Quillabode.app", home, release));
    // A place that cannot be classified still leads to the question; only the two applications
    // folders prevent it.
    EXPECT_TRUE(InstallLocation::shouldAsk("https://example.org/Quillabode.app", home, release));
    // Without an identifier the build cannot be told from a development one, so it is not asked.
    EXPECT_FALSE(InstallLocation::shouldAsk("/Users/user1/Downloads/Quillabode.app", home, std::nullopt));
    // A development build is never asked, wherever it runs.
    EXPECT_FALSE(InstallLocation::shouldAsk("/Users/user1/Downloads/Quillabode.app", home,
                                            std::string(InstallLocation::developmentBundleIdentifier)));
    // The development identifier can be passed as the last argument. The bundle's identifier
    // equals it here, so /tmp does not lead to the question.
    EXPECT_FALSE(
        InstallLocation::shouldAsk("/tmp/Quillabode.app", home, std::string("dev.example"), {}, "dev.example"));
}

TEST(InstallLocation, Destination) {
    // The flag chooses between the shared folder and the one in the home folder. A home path that
    // ends in a slash must not produce a double slash.
    EXPECT_EQ(InstallLocation::destination(home, true), "/Applications/Quillabode.app");
    EXPECT_EQ(InstallLocation::destination(home, false), "/Users/user1/Applications/Quillabode.app");
    EXPECT_EQ(InstallLocation::destination("/home/ann/", false), "/home/ann/Applications/Quillabode.app");
}

TEST(InstallLocation, DiskImageVolume) {
    // One volume is mounted inside another, so /Volumes/A/B/Quillabode.app lies in both A and A/B.
    // The deepest one wins, whatever the list order.
    const std::vector<std::string> volumes{"/Volumes/A", "/Volumes/A/B", "/Volumes/C"};
    EXPECT_EQ(InstallLocation::diskImageVolume("/Volumes/A/B/Quillabode.app", volumes), "/Volumes/A/B");
    EXPECT_EQ(InstallLocation::diskImageVolume("/Volumes/A/Quillabode.app", volumes), "/Volumes/A");
    EXPECT_EQ(InstallLocation::diskImageVolume("/Users/user1/Quillabode.app", volumes), std::nullopt);
    // A volume does not contain itself, just as a folder does not in classify.
    EXPECT_EQ(InstallLocation::diskImageVolume("/Volumes/A", volumes), std::nullopt);
    // Equal depth: the earlier volume wins.
    EXPECT_EQ(InstallLocation::diskImageVolume("/Volumes/X/Quillabode.app", {"/Volumes/X/", "/Volumes/./X"}),
              "/Volumes/X/");
    EXPECT_EQ(InstallLocation::diskImageVolume("https://x/Volumes/A/Q.app", volumes), std::nullopt);
}

TEST(InstallPromptState, Transitions) {
    // The bool results tell whether a step was taken. A refused step returns false and leaves
    // phase and text as they were.
    InstallPromptState state;
    EXPECT_EQ(state.phase(), InstallPromptState::Phase::asking);
    EXPECT_EQ(state.text(), "I live in Applications. Move me there?");
    EXPECT_FALSE(state.failed());
    EXPECT_TRUE(state.move());
    // The question stays in place while the move runs; only a failure replaces it.
    EXPECT_EQ(state.text(), "I live in Applications. Move me there?");
    EXPECT_FALSE(state.carryOn()); // refused while moving
    EXPECT_FALSE(state.move());
    EXPECT_EQ(state.phase(), InstallPromptState::Phase::moving);
    // A failure is accepted only while moving, and its reason becomes the text shown.
    EXPECT_TRUE(state.failed("There is no room."));
    EXPECT_EQ(state.text(), "There is no room.");
    EXPECT_FALSE(state.move()); // no second move after a failure
    EXPECT_TRUE(state.carryOn());
    EXPECT_EQ(state.phase(), InstallPromptState::Phase::finished);
    EXPECT_FALSE(state.carryOn()); // finished is final
    EXPECT_FALSE(state.move());
    EXPECT_FALSE(state.failed());

    InstallPromptState declined;
    // Turning the offer down goes straight from asking to finished without a move, so the text is
    // still the question.
    EXPECT_TRUE(declined.carryOn());
    EXPECT_EQ(declined.text(), "I live in Applications. Move me there?");

    // A failure without a reason of its own still says something true.
    InstallPromptState unexplained;
    EXPECT_TRUE(unexplained.move());
    EXPECT_TRUE(unexplained.failed(""));
    EXPECT_EQ(unexplained.text(), InstallPromptState::defaultFailure);
}
