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

TEST(Base64, BytesOutsideTheAlphabetAreRefused) {
    // Bytes from 0x80 up are no Base64 digits, whatever the library beneath reads them as.
    EXPECT_FALSE(Base64::decode("\xc7\xd7\xce\xce"));
    EXPECT_FALSE(Base64::decode(std::string(42, '\xc3') + "A="));
    EXPECT_FALSE(Base64::decode("Zm9v\xffg=="));
    EXPECT_FALSE(Base64::decode("Zm9v\x80\x80=="));
    EXPECT_FALSE(Base64::decode(std::string("Zm9v\0g==", 8)));
    EXPECT_EQ(Base64::decode("+/+/"), "\xfb\xff\xbf");
}
