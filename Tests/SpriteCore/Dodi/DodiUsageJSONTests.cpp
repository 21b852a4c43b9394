/*
 * Checks a streaming scanner that takes a line of JSON in pieces, decides whether it is exactly
 * one object, and keeps the strings and numbers found at a fixed set of dotted paths. Helpers feed
 * a line whole or byte by byte, and the tests then look at the stream's state, its kept values and
 * the conversions made from them. Table tests pin the grammar and the limits on length and depth.
 * The last test builds random objects from a fixed seed, damages every second one, and compares
 * the scanner with nlohmann's parser and with itself under other splits.
 */
#include "Dodi/DodiUsageJSON.hpp"

#include "Foundation/Json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace quillabode;
using DodiUsageJSON::Stream;
using DodiUsageJSON::Value;

namespace {

// Feeds everything in one call, which makes this the reference the other ways of feeding are
// compared with. An empty line gives a stream that is neither fed nor complete.
Stream scanWhole(std::string_view line) {
    Stream stream;
    stream.accept(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    return stream;
}

// Uses the overload for a single byte and stops at the first invalid state, so no result here
// depends on what feeding a broken stream does.
Stream scanBytewise(std::string_view line) {
    Stream stream;
    for (char c : line) {
        if (stream.invalid) break;
        stream.accept(static_cast<std::uint8_t>(c));
    }
    return stream;
}

bool complete(std::string_view line) { return scanWhole(line).isComplete(); }

// A line that does not complete is reported with EXPECT, since ASSERT cannot be used in a function
// that returns a value. The map is still returned, and a caller's at() throws if the path is
// absent.
std::map<std::string, Value> retained(std::string_view line) {
    const Stream stream = scanWhole(line);
    EXPECT_TRUE(stream.isComplete()) << line;
    return stream.values.toMap();
}

// The parentheses matter: with braces the two arguments would be taken as a list of characters.
std::string repeated(char c, std::size_t n) { return std::string(n, c); }

} // namespace

// Only one object may stand on a line, with spaces, tabs and carriage returns around it. A line
// feed is refused even where JSON allows white space, because it ends the line. Cut-off lines such
// as an unclosed object or string are not complete.
TEST(DodiUsageJSON, GrammarTable) {
    struct Case {
        std::string line;
        bool complete;
    };
    const Case cases[] = {
        {"{}", true},
        {"\t\r {}", true},
        {"{}\r", true},
        {"{} ", true},
        {R"({"a":[1,2,{"b":null}],"c":true,"d":false,"e":"x"})", true},
        {"[]", false},
        {R"("x")", false},
        {"1", false},
        {"true", false},
        {"{}x", false},
        {"{}{}", false},
        {"{}\n", false},
        {"{\n}", false},
        {R"({"a":1,})", false},
        {R"({"a":[1,]})", false},
        {R"({"a" 1})", false},
        {R"({"a":1 "b":2})", false},
        {R"({a:1})", false},
        {R"({"a":01})", false},
        {R"({"a":-})", false},
        {R"({"a":1.})", false},
        {R"({"a":1e})", false},
        {R"({"a":1e+})", false},
        {R"({"a":-0,"b":0.5,"c":1E+2,"d":1e-3})", true},
        {R"({"a":tru,"b":1})", false},
        {R"({"a":nul})", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12G4"})", false},
        {"{\"a\":\"\t\"}", false},
        {R"({"a":"\u00e9\"\\\/\b\f\n\r\t"})", true},
        {R"({"a":1)", false},
        {R"({"a":"x)", false},
        {"", false},
    };
    // Each line is scanned both ways, so a token whose state is lost between two calls shows up as
    // a difference.
    for (const auto& c : cases) {
        EXPECT_EQ(complete(c.line), c.complete) << c.line;
        EXPECT_EQ(scanBytewise(c.line).isComplete(), c.complete) << c.line;
    }
}

// Fed up to a line feed, the scanner takes what it would take of the bytes before it, and leaves the feed; an
// invalid line stops it early.
TEST(DodiUsageJSON, TakesALineUpToItsLineFeed) {
    struct Case {
        std::string bytes;
        std::size_t taken;
        bool complete;
        bool invalid;
    };
    // The count includes the byte that breaks a line: in {"a":x} the x is the sixth byte, so 6 are
    // taken. A feed is not counted: {"a":12 followed by a feed gives 7, even though the number is
    // still open. A feed in first place gives 0 and leaves the stream untouched.
    const Case cases[] = {
        {"{\"type\":\"a\"}\n{}", 12, true, false},
        {"{\"type\":\"a\"}", 12, true, false},
        {"{\"type\":\"a\n\"}", 10, false, false},
        {"{\"a\":12\n3}", 7, false, false},
        {"{\"a\":tr\nue}", 7, false, false},
        {"{\"a\":x}\n{}", 6, false, true},
        {"\n{}", 0, false, false},
    };
    for (const auto& c : cases) {
        Stream stream;
        EXPECT_EQ(stream.acceptLine(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.taken)
            << c.bytes;
        EXPECT_EQ(stream.isComplete(), c.complete) << c.bytes;
        EXPECT_EQ(stream.invalid, c.invalid) << c.bytes;
        // The streams themselves are compared, not just their completeness, so a line cut inside a
        // string or a literal must also leave the same state behind.
        if (!c.invalid) {
            EXPECT_TRUE(stream == scanWhole(c.bytes.substr(0, c.taken))) << c.bytes;
        }
    }
}

// The decoys have familiar key names in the wrong places: a usage object inside the content array,
// a type under nested and another under info. The full path decides, not the last key, and nothing
// inside an array is kept.
TEST(DodiUsageJSON, RetainsOnlyTheFollowedPaths) {
    const auto values = retained(
        R"({"type":"assistant","timestamp":"2026-01-01T00:00:00Z","message":{"id":"msg_1","role":"assistant",)"
        R"("content":[{"type":"text","usage":{"input_tokens":5}}],"usage":{"input_tokens":12,"output_tokens":1.2e3,)"
        R"("cache_creation_input_tokens":0,"cache_read_input_tokens":-0,"nested":{"type":"x"}}},)"
        R"("payload":{"type":"token_count","info":{"type":"inner"},"rate_limits":{"plan_type":"plus",)"
        R"("primary":{"used_percent":7.0,"window_minutes":300,"resets_at":1763483205}}},"plan_type":3,"other":"o"})");
    // Numbers are kept as they were spelled, so 1.2e3 and -0 stay text until they are converted.
    // The kind of value is not tied to the path: the outer plan_type is a number here, the one in
    // rate_limits a string.
    const std::map<std::string, Value> expected{
        {"type", Value::string("assistant")},
        {"timestamp", Value::string("2026-01-01T00:00:00Z")},
        {"message.id", Value::string("msg_1")},
        {"message.role", Value::string("assistant")},
        {"message.usage.input_tokens", Value::number("12")},
        {"message.usage.output_tokens", Value::number("1.2e3")},
        {"message.usage.cache_creation_input_tokens", Value::number("0")},
        {"message.usage.cache_read_input_tokens", Value::number("-0")},
        {"payload.type", Value::string("token_count")},
        {"payload.rate_limits.plan_type", Value::string("plus")},
        {"payload.rate_limits.primary.used_percent", Value::number("7.0")},
        {"payload.rate_limits.primary.window_minutes", Value::number("300")},
        {"payload.rate_limits.primary.resets_at", Value::number("1763483205")},
        {"plan_type", Value::number("3")},
    };
    // Comparing whole maps catches a value kept by mistake as well as one that is missing.
    EXPECT_EQ(values, expected);
}

TEST(DodiUsageJSON, KeysWithEscapesAndDuplicates) {
    const auto values = retained(R"({"\u0074ype":"a\u00e9\"b","type":"last","message":{"id":"x","id":"y"}})");
    EXPECT_EQ(values.at("type"), Value::string("last"));
    EXPECT_EQ(values.at("message.id"), Value::string("y"));
    EXPECT_EQ(retained(R"({"\u0074ype":"a\u00e9\"b"})").at("type"), Value::string("a\xC3\xA9\"b"));
    // A kept string that cannot be decoded breaks the line; one that is not kept is held to the grammar only.
    EXPECT_FALSE(complete(R"({"type":"\ud800"})"));
    EXPECT_TRUE(complete(R"({"other":"\ud800"})"));
    EXPECT_TRUE(complete(R"({"message":{"content":"\u0041"}})"));
}

TEST(DodiUsageJSON, SizeLimitsAtTheirEdges) {
    // Strings: 256 bytes with quotes are kept, 257 are dropped, and the line stays valid.
    EXPECT_EQ(retained(R"({"type":")" + repeated('a', 254) + R"("})").count("type"), 1U);
    // 255 letters and two quotes make 257 bytes. The helper also checks that the line is still
    // complete, so an overlong value is lost without costing the rest of the line.
    EXPECT_EQ(retained(R"({"type":")" + repeated('a', 255) + R"("})").count("type"), 0U);
    // An escape counts by its raw bytes.
    EXPECT_EQ(retained(R"({"type":")" + repeated('a', 252) + R"(\n"})").at("type").text, repeated('a', 252) + "\n");
    // 253 letters, the two bytes of the escape and two quotes make 257, so the value is dropped
    // although it would decode to only 254 characters.
    EXPECT_EQ(retained(R"({"type":")" + repeated('a', 253) + R"(\n"})").count("type"), 0U);
    // Numbers: 64 characters are kept, 65 are not.
    EXPECT_EQ(retained(R"({"plan_type":)" + repeated('1', 64) + "}").count("plan_type"), 1U);
    // As with strings, one character too many drops the value and leaves the line complete.
    EXPECT_EQ(retained(R"({"plan_type":)" + repeated('1', 65) + "}").count("plan_type"), 0U);
    // Keys: 126 content bytes are read, 127 are not, so the value after them has no path.
    const std::string key126 = repeated('k', 126);
    const std::string key127 = repeated('k', 127);
    // Neither key is a followed one, so these two lines show only that a key on either side of the
    // limit leaves the line valid.
    EXPECT_TRUE(complete(R"({")" + key126 + R"(":1,"type":"t"})"));
    EXPECT_TRUE(complete(R"({")" + key127 + R"(":1,"type":"t"})"));
    // A long key in a followed object leaves the frame's key unset, so a container after it is not followed.
    EXPECT_EQ(retained(R"({")" + key127 + R"(":{"type":"x"},"type":"t"})").at("type"), Value::string("t"));
}

TEST(DodiUsageJSON, NestingIsLimitedTo64Containers) {
    // The outer brace is the first container and the loop adds depth - 1 more, so nested(1) is {}
    // and nested(64) opens exactly 64.
    const auto nested = [](int depth) {
        std::string line = "{";
        for (int i = 1; i < depth; ++i)
            line += R"("a":{)";
        for (int i = 1; i < depth; ++i)
            line += "}";
        return line + "}";
    };
    EXPECT_TRUE(complete(nested(64)));
    EXPECT_FALSE(complete(nested(65)));
    // Arrays and objects share one limit: the object and 63 arrays make 64, and one more array
    // breaks the line.
    std::string arrays = R"({"a":)" + repeated('[', 63) + repeated(']', 63) + "}";
    EXPECT_TRUE(complete(arrays));
    arrays = R"({"a":)" + repeated('[', 64) + repeated(']', 64) + "}";
    EXPECT_FALSE(complete(arrays));
}

// The string is never closed while 160 chunks of 65536 bytes go in, about 10 MB. Its buffer must
// stop growing once the value is too long to keep, and this is checked after each chunk rather
// than once at the end.
TEST(DodiUsageJSON, MemoryStaysBoundedOnAHugeLine) {
    Stream stream;
    const std::string head = R"({"type":")";
    stream.accept(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    const std::string chunk(1 << 16, 'x');
    for (int i = 0; i < 160; ++i) {
        stream.accept(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
        ASSERT_LE(stream.token.capacity(), 1024U);
    }
    // The quote ends the string and the brace the object. The line is complete, but its only value
    // was too long, so nothing is kept.
    stream.accept(reinterpret_cast<const std::uint8_t*>("\"}"), 2);
    EXPECT_TRUE(stream.isComplete());
    EXPECT_TRUE(stream.values.empty());
}

TEST(DodiUsageJSON, NumberAndCountConversions) {
    struct Case {
        std::string json;
        std::optional<double> number;
        std::optional<std::int64_t> count;
    };
    // A count must be whole, not negative and within 64 bits, however it is spelled: 1.2e3 counts
    // as 1200, while 2.5 and -1 do not count. The two values around the 64-bit maximum round to
    // the same double, yet only the first is a count, so the count cannot be decided from the
    // double alone. 1e400 is valid JSON but too large for a double, and a quoted number is not
    // converted.
    const Case cases[] = {
        {"12", 12, 12},
        {"1.2e3", 1200, 1200},
        {"-0", -0.0, 0},
        {"-0.0", -0.0, 0},
        {"-1", -1, std::nullopt},
        {"2.5", 2.5, std::nullopt},
        {"1e19", 1e19, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, 9223372036854775807},
        {"9223372036854775808", 9223372036854775808.0, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
        {R"("50")", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stream = scanWhole(R"({"plan_type":)" + c.json + "}");
        ASSERT_TRUE(stream.isComplete()) << c.json;
        // Negative zero equals zero in this comparison, so the sign of a result for -0 is not
        // checked.
        EXPECT_EQ(DodiUsageJSON::number(stream.values, "plan_type"), c.number) << c.json;
        EXPECT_EQ(DodiUsageJSON::count(stream.values, "plan_type"), c.count) << c.json;
    }
    // A path that was never seen gives no count rather than zero.
    EXPECT_EQ(DodiUsageJSON::count(scanWhole("{}").values, "plan_type"), std::nullopt);
}

namespace {

// A random JSON object with ASCII text, mixing retained and other keys, with escapes and deep nesting.
std::string randomValue(std::mt19937& random, int depth);

// The generators take the engine's output directly instead of using standard distributions, whose
// results differ between libraries, so a failing round can be repeated anywhere.
std::string randomKey(std::mt19937& random) {
    static const char* keys[] = {"type",         "timestamp",     "message", "id",          "role",    "usage",
                                 "input_tokens", "output_tokens", "payload", "rate_limits", "primary", "used_percent",
                                 "plan_type",    "resets_at",     "x",       "\\u0074ype",  "content"};
    return std::string("\"") + keys[random() % (sizeof keys / sizeof *keys)] + "\"";
}

std::string randomString(std::mt19937& random) {
    static const char* parts[] = {"a", "\\n", "\\\"", "\\u00e9", "\\/", " ", "z9", "\\\\"};
    std::string text = "\"";
    const int n = static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i)
        text += parts[random() % (sizeof parts / sizeof *parts)];
    // About one string in 40 goes over the 256-byte limit. The letter q occurs in no other part,
    // key or damaging byte, which lets the comparison below recognise such lines by counting it.
    if (random() % 40 == 0) text += std::string(300, 'q');
    return text + "\"";
}

// Keys are distinct within an object: with duplicates the other parser keeps only the last member.
std::string randomObject(std::mt19937& random, int depth) {
    std::string text = "{";
    std::set<std::string> used;
    const int n = static_cast<int>(random() % 5);
    for (int i = 0; i < n; ++i) {
        const std::string key = randomKey(random);
        // The escaped and the plain spelling of type are one key to a parser, so both are entered
        // under one name. A repeated key is skipped, which may leave fewer than n members.
        const std::string name = key == "\"\\u0074ype\"" ? "\"type\"" : key;
        if (!used.insert(name).second) continue;
        if (text.size() > 1) text += ",";
        text += key + ":" + randomValue(random, depth + 1);
    }
    return text + "}";
}

std::string randomValue(std::mt19937& random, int depth) {
    static const char* numbers[] = {"0", "-0", "12", "1.5", "-2e-3", "1E+2", "300", "7.0", "123456789012"};
    // Beyond depth 5 only the first four picks remain, and these make no containers, so the
    // recursion ends. At most six containers are nested, counting the outermost object.
    const unsigned pick = random() % (depth > 5 ? 4 : 6);
    switch (pick) {
    case 0: return numbers[random() % (sizeof numbers / sizeof *numbers)];
    case 1: return randomString(random);
    case 2: return random() % 2 ? "true" : (random() % 2 ? "false" : "null");
    case 3: return randomString(random);
    case 4: {
        std::string text = "[";
        const int n = static_cast<int>(random() % 3);
        for (int i = 0; i < n; ++i)
            text += (i ? "," : "") + randomValue(random, depth + 1);
        return text + "]";
    }
    default: return randomObject(random, depth);
    }
}

// The retained values as a parser we did not write sees them: strings and numbers at the followed paths.
void collect(const Json& object, const std::string& path, std::map<std::string, Json>& out) {
    // Only followed objects are entered, and arrays never are, as in the scanner. The keys arrive
    // here already decoded, so the escaped spelling of type needs no special care.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string child = path.empty() ? it.key() : path + "." + it.key();
        if (it->is_object() && DodiUsageJSON::containers().count(child)) collect(*it, child, out);
        if ((it->is_string() || it->is_number()) && DodiUsageJSON::fields().count(child)) out[child] = *it;
    }
}

// Makes one change of one byte. The line may still be valid afterwards, so the caller must ask the
// other parser what to expect. The line must not be empty, which holds because the shortest object
// is {}.
std::string corrupt(std::mt19937& random, std::string line) {
    static const char bytes[] = {',', '}', ']', '"', '\\', ':', 'x', '\t', '1', '\n'};
    const std::size_t at = random() % line.size();
    switch (random() % 3) {
    case 0: line.erase(at, 1); break;
    case 1: line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), bytes[random() % sizeof bytes]); break;
    default: line[at] = bytes[random() % sizeof bytes];
    }
    return line;
}

} // namespace

TEST(DodiUsageJSON, AgreesWithAnotherParserAndWithAnySplit) {
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round) {
        std::string line = randomObject(random, 0);
        // Even rounds keep the valid object, odd rounds damage it.
        if (round % 2) line = corrupt(random, line);
        const auto whole = scanWhole(line);

        // Any split, bytes or runs, gives the same result as one feed.
        Stream pieces;
        std::size_t at = 0;
        while (at < line.size() && !pieces.invalid) {
            // Pieces are 1 to 7 bytes long, so cuts fall inside keys, escapes, numbers and
            // literals.
            const std::size_t n = std::min<std::size_t>(line.size() - at, 1 + random() % 7);
            pieces.accept(reinterpret_cast<const std::uint8_t*>(line.data() + at), n);
            at += n;
        }
        ASSERT_EQ(pieces.isComplete(), whole.isComplete()) << line;
        ASSERT_EQ(pieces.values, whole.values) << line;
        ASSERT_EQ(scanBytewise(line).values, whole.values) << line;

        // Validity and values agree with nlohmann (within lines without long strings, where kept values
        // might be dropped for length, and without nesting beyond our limit, which these never reach).
        const auto parsed = parseJson(line);
        // The other parser also accepts a root that is no object and a line feed as white space.
        // Both are ruled out here because the scanner refuses them.
        const bool objectLine = parsed && parsed->is_object() && line.find('\n') == std::string::npos;
        ASSERT_EQ(whole.isComplete(), objectLine) << line;
        if (!objectLine || std::count(line.begin(), line.end(), 'q') > 200) continue;
        std::map<std::string, Json> expected;
        collect(*parsed, "", expected);
        const auto values = whole.values.toMap();
        // Equal sizes, together with finding each expected path below, prove that the scanner kept
        // nothing extra.
        ASSERT_EQ(values.size(), expected.size()) << line;
        for (const auto& [path, json] : expected) {
            const Value& value = values.at(path);
            if (json.is_string()) {
                EXPECT_EQ(value, Value::string(json.get<std::string>())) << line;
            } else {
                ASSERT_EQ(value.kind, Value::Kind::number) << line;
                // The kept text is parsed by the same library, so 1E+2 is compared by value and
                // not by spelling.
                EXPECT_EQ(Json::parse(value.text), json) << line;
            }
        }
    }
}
