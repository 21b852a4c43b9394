#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(Json, StrictIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"64", 64},
        {"64.0", 64},
        {"-3", -3},
        {"64.5", std::nullopt},
        {"1e20", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"true", std::nullopt},
        {"\"5\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_read::int64(*parseJson(c.text)), c.expected);
    }
    EXPECT_FALSE(json_read::number(Json(true)));
    EXPECT_EQ(json_read::number(Json(3)), 3.0);
    EXPECT_FALSE(json_read::boolean(Json(1)));
    EXPECT_FALSE(json_read::string(Json(1)));
}

TEST(Json, MemberTreatsNullAsAbsent) {
    const Json object = *parseJson(R"({"a": null, "b": 1})");
    EXPECT_EQ(json_read::member(object, "a"), nullptr);
    EXPECT_EQ(json_read::member(object, "c"), nullptr);
    ASSERT_NE(json_read::member(object, "b"), nullptr);
    EXPECT_EQ(json_read::member(Json::array(), "b"), nullptr);
}

TEST(Json, NonFiniteNumbersAreEncodingErrors) {
    Json nested = Json::object();
    nested["list"] = Json::array({1, std::numeric_limits<double>::infinity()});
    EXPECT_THROW(encodeJson(nested, JsonStyle::compact), JsonEncodingError);
    EXPECT_THROW(encodeJson(Json(std::numeric_limits<double>::quiet_NaN()), JsonStyle::prettySorted),
                 JsonEncodingError);
    EXPECT_THROW(encodeJson(Json(std::string("\xff")), JsonStyle::compact), JsonEncodingError);
    EXPECT_FALSE(parseJson("\"\xff\""));
}

TEST(Json, KeysSortedAtEveryLevel) {
    const Json value = *parseJson(R"({"b": {"z": 1, "a": 2}, "a": [3], "é": 0, "Z": 1})");
    EXPECT_EQ(encodeJson(value, JsonStyle::compact), R"({"Z":1,"a":[3],"b":{"a":2,"z":1},"é":0})");
}

TEST(Json, OrderedDocumentsKeepTheirOrderAndRefuseNonFiniteNumbers) {
    OrderedJson document = OrderedJson::object();
    document["zeta"] = 1;
    document["alpha"] = OrderedJson::object({{"y", true}, {"b", 0.5}});
    EXPECT_EQ(encodeJson(document, JsonStyle::compact), R"({"zeta":1,"alpha":{"y":true,"b":0.5}})");
    document["alpha"]["b"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(encodeJson(document, JsonStyle::compact), JsonEncodingError);
}

TEST(Json, AppendedStringsAreWrittenAsEncodeJsonWritesThem) {
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            "quote \" and backslash \\",
                                            "\b\f\n\r\t",
                                            std::string("nul \0 and \x01\x1f\x7f", 12),
                                            "slash / stays",
                                            "Zoë — café 🧾 \u2028 \U0001F469\u200D\U0001F467",
                                            "\xEF\xBF\xBF"};
    for (const std::string& text : texts) {
        std::string out = "x";
        appendJsonString(out, text);
        EXPECT_EQ(out, "x" + encodeJson(Json(text), JsonStyle::compact)) << text;
    }
    for (const std::string bad : {"\xff", "caf\xc3", "\xed\xa0\x80", "\xc0\xaf", "ok \xf4\x90\x80\x80"}) {
        std::string out;
        EXPECT_THROW(appendJsonString(out, bad), JsonEncodingError);
    }
}

TEST(AtomicFile, WritesWithModesAndCreatesFolders) {
    TemporaryFolder folder;
    const auto path = folder / "x" / "y" / "file.json";
    writeJsonFile(path, Json::object({{"k", 1}}), JsonStyle::compact, 0600, 0700);
    EXPECT_EQ(readText(path), "{\"k\":1}");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "x").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No temporary files left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, ReadReportsMissingAndFolders) {
    TemporaryFolder folder;
    std::error_code error;
    EXPECT_FALSE(readWholeFile(folder / "none", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(readWholeFile(folder.path(), error));
    EXPECT_EQ(error, std::errc::is_a_directory);
}

TEST(AtomicFile, SetAsideNeverReplacesAnEarlierCopy) {
    TemporaryFolder folder;
    const auto path = folder / "ledger.json";
    writeText(path, "first");
    const auto one = setFileAside(path, ".corrupt");
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, folder / "ledger.json.corrupt");
    writeText(path, "second");
    const auto two = setFileAside(path, ".corrupt");
    ASSERT_TRUE(two);
    EXPECT_NE(*two, *one);
    EXPECT_EQ(readText(*one), "first");
    EXPECT_EQ(readText(*two), "second");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AtomicFile, SetAsideWithChosenLaterNames) {
    TemporaryFolder folder;
    const auto path = folder / "ledger.json";
    int calls = 0;
    const auto later = [&calls] { return ".copy" + std::to_string(++calls); };
    std::error_code error;
    for (const char* text : {"first", "second", "third"}) {
        writeText(path, text);
        EXPECT_TRUE(setFileAside(path, ".corrupt", later, error));
        EXPECT_FALSE(error);
    }
    EXPECT_EQ(readText(folder / "ledger.json.corrupt"), "first");
    EXPECT_EQ(readText(folder / "ledger.json.corrupt.copy1"), "second");
    // Each further try asks for a new later name.
    EXPECT_EQ(readText(folder / "ledger.json.corrupt.copy2"), "third");

    EXPECT_FALSE(setFileAside(folder / "missing", ".corrupt", later, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}
