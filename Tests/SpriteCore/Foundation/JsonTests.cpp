#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Arrays in arrays, `depth` deep, as text.
std::string nestedText(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

/// The same built in code, with objects between the arrays.
template <typename Document> Document nestedValue(std::size_t depth) {
    Document value = Document::array();
    for (std::size_t level = 1; level < depth; ++level) {
        Document outer = level % 2 ? Document::object() : Document::array();
        if (outer.is_object())
            outer["k"] = std::move(value);
        else
            outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

} // namespace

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

TEST(Json, NestingPastTheLimitIsRefusedWhenParsed) {
    EXPECT_TRUE(parseJson(nestedText(maximumJsonDepth)));
    EXPECT_FALSE(parseJson(nestedText(maximumJsonDepth + 1)));
    std::string objects;
    for (std::size_t level = 0; level <= maximumJsonDepth; ++level)
        objects += "{\"a\":";
    objects += "1" + std::string(maximumJsonDepth + 1, '}');
    EXPECT_FALSE(parseJson(objects));
    EXPECT_TRUE(parseJson(objects.substr(5, objects.size() - 6)));
    // As a settings file, a log line or an answer might hold it: deep inside a member, far past any stack.
    std::string reason;
    EXPECT_FALSE(parseJson("{\"key\": " + nestedText(100000) + "}", reason));
    EXPECT_NE(reason.find("nested more than"), std::string::npos) << reason;
    // Brackets in a text are only text.
    EXPECT_TRUE(parseJson("\"" + nestedText(100000) + "\""));
    // The limit counts depth, not how many: side by side at the limit is fine.
    EXPECT_TRUE(parseJson("[" + nestedText(maximumJsonDepth - 1) + "," + nestedText(maximumJsonDepth - 1) + "]"));
    EXPECT_FALSE(parseJson("[1,2"));
    EXPECT_FALSE(parseJson("[1] x", reason));
    EXPECT_FALSE(reason.empty());
}

TEST(Json, NestingPastTheLimitIsNeverWrittenHoweverTheValueWasBuilt) {
    EXPECT_NO_THROW(encodeJson(nestedValue<Json>(maximumJsonDepth), JsonStyle::prettySorted));
    EXPECT_TRUE(isWritableJson(nestedValue<Json>(maximumJsonDepth)));
    EXPECT_FALSE(isWritableJson(nestedValue<Json>(maximumJsonDepth), 1));
    EXPECT_THROW(encodeJson(nestedValue<Json>(maximumJsonDepth + 1), JsonStyle::compact), JsonEncodingError);
    // Far deeper than a recursive walk could go.
    const Json deep = nestedValue<Json>(300000);
    EXPECT_FALSE(isWritableJson(deep));
    EXPECT_THROW(encodeJson(deep, JsonStyle::prettySorted), JsonEncodingError);
    EXPECT_THROW(encodeJson(nestedValue<OrderedJson>(300000), JsonStyle::compact), JsonEncodingError);
    EXPECT_FALSE(isWritableJson(Json::array({1, std::numeric_limits<double>::infinity()})));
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

TEST(AtomicFile, ReadRefusesAtOnceWhatNoStoreCouldHaveWritten) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero");
    // Sparse: only its length is large.
    writeText(folder / "large", "");
    ASSERT_EQ(::truncate((folder / "large").c_str(), static_cast<off_t>(largestStoreFile) + 1), 0);
    writeText(folder / "small", "0123456789");
    // A reader that waited on the pipe or read the device for good would be ended by the alarm.
    const int status = runInChild(
        [&] {
            std::error_code error;
            if (readWholeFile(folder / "pipe", error) || error != UnusableFile::notRegular) return 2;
            if (readWholeFile(folder / "zero", error) || error != UnusableFile::notRegular) return 3;
            if (readWholeFile(folder / "large", error) || error != UnusableFile::tooLarge) return 4;
            if (readWholeFile(folder / "small", error, 9) || error != UnusableFile::tooLarge) return 5;
            if (readWholeFile(folder / "small", error, 10) != "0123456789" || error) return 6;
            if (!holdsNoStore(make_error_code(UnusableFile::tooLarge)) ||
                holdsNoStore(std::make_error_code(std::errc::is_a_directory)))
                return 7;
            return 0;
        },
        20);
    EXPECT_EQ(status, 0) << "2 to 6: a file read wrongly; 7: the wrong errors count as no store; 142: it hung";
}

TEST(AtomicFile, MakingWayForAStoreSetsAsideWhatIsNoRegularFile) {
    TemporaryFolder folder;
    const auto path = folder / "store.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int status = runInChild(
        [&] {
            makeWayForReplacing(
                path, [](std::string_view) { return true; }, ".bad");
            return 0;
        },
        20);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "store.json.bad"));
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
