#include "Foundation/BuildInfo.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(BuildInfo, ReadsAnObjectAndNothingElse) {
    quillabode::testing::TemporaryFolder folder;
    quillabode::testing::writeText(folder / "good.json", R"({"QBIncludeZavo": true})");
    quillabode::testing::writeText(folder / "array.json", "[1, 2]");
    quillabode::testing::writeText(folder / "broken.json", "{\"QBIncludeZavo\": tr");
    const auto good = BuildInfo::load(folder / "good.json");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["QBIncludeZavo"], true);
    EXPECT_FALSE(BuildInfo::load(folder / "array.json"));
    EXPECT_FALSE(BuildInfo::load(folder / "broken.json"));
    EXPECT_FALSE(BuildInfo::load(folder / "missing.json"));
}
