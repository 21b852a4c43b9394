/*
 * Checks, with real files in a temporary folder, how an application folder is recognised by its
 * Resources folder and how its identifier is read from build-info.json.
 */
#include "Settings/ApplicationBundle.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(ApplicationBundle, AFolderWithResourcesIsAnApplicationFolder) {
    TemporaryFolder folder;
    writeText(folder / "Quillabode.app/Resources/build-info.json", R"({"CFBundleIdentifier":"app.test"})");
    // The program file itself was not written, so containing must not depend on its being there.
    EXPECT_EQ(ApplicationBundle::containing(folder / "Quillabode.app/quillabode"), folder / "Quillabode.app");
    EXPECT_EQ(ApplicationBundle::identifier(folder / "Quillabode.app"), "app.test");
    EXPECT_EQ(ApplicationBundle::executable(folder / "Quillabode.app"), folder / "Quillabode.app/quillabode");

    writeText(folder / "bin/quillabode", "");
    // bin has no Resources folder beside the program, so no application folder is found.
    EXPECT_FALSE(ApplicationBundle::containing(folder / "bin/quillabode"));
}

TEST(ApplicationBundle, TheIdentifierIsAbsentUnlessItIsAText) {
    TemporaryFolder folder;
    EXPECT_FALSE(ApplicationBundle::identifier(folder / "missing"));
    writeText(folder / "file", "x");
    EXPECT_FALSE(ApplicationBundle::identifier(folder / "file"));
    // The rows run from unreadable JSON over a non-object to an identifier that is a number, empty
    // or missing.
    for (const char* info : {"", "not json", "[]", R"({"CFBundleIdentifier":5})", R"({"CFBundleIdentifier":""})",
                             R"({"QBIncludeZavo":false})"}) {
        writeText(folder / "app/Resources/build-info.json", info);
        EXPECT_FALSE(ApplicationBundle::identifier(folder / "app")) << info;
    }
}
