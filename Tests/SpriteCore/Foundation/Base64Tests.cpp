#include "Foundation/Base64.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(Base64, RoundTripsBytes) {
    const std::string bytes("\x00\xff\x10 any bytes\n", 14);
    EXPECT_EQ(Base64::encode(bytes).size(), 20u);
    EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
    EXPECT_EQ(Base64::encode(""), "");
    EXPECT_EQ(Base64::decode(""), "");
    EXPECT_EQ(Base64::encode("foob"), "Zm9vYg==");
}

TEST(Base64, DecodingIsStrict) {
    EXPECT_EQ(Base64::decode("Zm9vYg=="), "foob");
    for (const char* bad :
         {"Zm9vYg", "Zm9v\nYg==", "Zm9vYg==\n", " Zm9vYg==", "Zm9vYg==x", "Zm9v-_==", "Zm9vYg=", "Z"}) {
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    }
}
