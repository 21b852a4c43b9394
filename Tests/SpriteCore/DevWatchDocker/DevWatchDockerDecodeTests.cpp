/*
 * Passes hand-written JSON straight to the client's static decoding functions, without a socket.
 * The tests separate three outcomes: an entry that is well formed but not wanted is left out, an
 * answer over the size limits fails as invalidResponse, and a value of the wrong type refuses the
 * whole answer with a decoding error. Further tests fix how text is cleaned, how records are
 * ordered and which API versions allow a stop.
 */
#include "DevWatch/DevWatchDockerClient.hpp"

#include <gtest/gtest.h>
#include <optional>

using namespace quillabode;
using Case = DevWatchDockerFailure::Case;

namespace {

// Gives a valid, distinct id for each number: 64 lowercase hex digits padded with zeros, so 10
// ends in "a". The buffer has one more place for the terminating null.
std::string idOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

/// One entry of a listing in the engine's shape.
std::string entry(const std::string& id, const std::string& names, const std::string& state = "running",
                  const std::string& rest = "") {
    // The names go in as raw JSON, so a test can pass an empty array or escapes. The last argument
    // is placed just before the closing brace and must therefore begin with a comma.
    return R"({"Id":")" + id + R"(","Names":)" + names + R"(,"Image":"docker.io/library/nginx:latest","State":")" +
           state + R"(","Status":"Up 2 minutes","Created":1700000000)" + rest + "}";
}

std::string listing(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text + "]";
}

// Drops the decoded records and reports just the failure kind. A DevWatchDockerDecodingError is
// not handled here, so the size checks cannot confuse the two.
std::optional<Case> failureOf(const std::string& body) {
    try {
        DevWatchDockerClient::decodeContainers(body);
    } catch (const DevWatchDockerFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// Keeps the order of the records, so comparing the result checks sorting along with the names.
std::vector<std::string> namesOf(const std::vector<DevWatchDockerContainer>& records) {
    std::vector<std::string> names;
    for (const auto& record : records)
        names.push_back(record.name);
    return names;
}

} // namespace

TEST(DevWatchDockerDecode, AtMostTwoThousandEntriesAndOneMebibyte) {
    std::vector<std::string> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(entry(idOf(i), R"(["/c)" + std::to_string(i) + R"("])"));
    EXPECT_EQ(DevWatchDockerClient::decodeContainers(listing(entries)).size(), 2000u);
    // One entry too many refuses the whole answer; the list is not cut to the first 2000.
    entries.push_back(entry(idOf(2000), R"(["/c2000"])"));
    EXPECT_EQ(failureOf(listing(entries)), Case::invalidResponse);

    // JSON allows trailing spaces, so size alone decides. The brackets plus the full padding make
    // 1,048,578 bytes, which is too many; with two spaces fewer the body is exactly 1,048,576
    // bytes and passes.
    const std::string padding(1'048'576, ' ');
    EXPECT_EQ(failureOf("[]" + padding), Case::invalidResponse);
    EXPECT_TRUE(DevWatchDockerClient::decodeContainers("[]" + padding.substr(2)).empty());
}

TEST(DevWatchDockerDecode, OnlyValidRunningEntriesBecomeRecords) {
    // The state is compared with its case, so "Running" does not count. An id with 63 digits or
    // with capitals drops its entry without failing the others.
    const std::string body = listing({
        entry(idOf(1), R"(["/running"])"),
        entry(idOf(2), R"(["/exited"])", "exited"),
        entry(idOf(3), R"(["/paused"])", "paused"),
        entry(idOf(4), R"(["/capital"])", "Running"),
        entry(idOf(5), R"(["//slashes//", "/second"])"),
        entry(idOf(6), R"([])"),
        entry(idOf(7).substr(1), R"(["/short-id"])"),
        entry("ABCDEF" + idOf(8).substr(6), R"(["/upper-id"])"),
        entry(idOf(1), R"(["/same-id-again"])"),
        entry(idOf(9), R"(["/\u200b\u0007"])"),
        entry(idOf(10), R"(["/we\u202eb\tsite"])"),
    });
    const auto records = DevWatchDockerClient::decodeContainers(body);
    // An empty name list falls back to the id, but a name that is empty after cleaning drops the
    // entry: number 9 would otherwise show up as a second "000000000000". In "//slashes//" the
    // slashes go at both ends, and the first name is used.
    EXPECT_EQ(namesOf(records), (std::vector<std::string>{"000000000000", "running", "slashes", "website"}));
    EXPECT_EQ(records[0].id, idOf(6)) << "no names: the id's first 12 characters";
    EXPECT_EQ(records[1].id, idOf(1)) << "the first entry of an id wins";
    EXPECT_EQ(records[1].image, "docker.io/library/nginx:latest");
}

TEST(DevWatchDockerDecode, PublishedTCPPortsOnceInOrder) {
    // Port 8080 is published for IPv4 and IPv6 but counts once. The udp port, the two without a
    // public port and the last one, which has no type, are left out. The remaining 3000 and 8080
    // come out in numeric order, not in the engine's.
    const std::string ports = R"(,"Ports":[
        {"IP":"0.0.0.0","PrivatePort":80,"PublicPort":8080,"Type":"tcp"},
        {"IP":"::","PrivatePort":80,"PublicPort":8080,"Type":"tcp"},
        {"IP":"0.0.0.0","PrivatePort":5353,"PublicPort":5353,"Type":"udp"},
        {"PrivatePort":9000,"Type":"tcp"},
        {"PrivatePort":9001,"PublicPort":null,"Type":"tcp"},
        {"IP":"0.0.0.0","PrivatePort":443,"PublicPort":3000,"Type":"tcp"},
        {"PublicPort":4000}])";
    const auto records =
        DevWatchDockerClient::decodeContainers(listing({entry(idOf(1), R"(["/web"])", "running", ports)}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ports, (std::vector<std::uint16_t>{3000, 8080}));
    // Null and a missing key are both accepted for Ports and Labels, unlike a value of another
    // type.
    const auto none = DevWatchDockerClient::decodeContainers(listing(
        {entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":null,"Labels":null)"), entry(idOf(2), R"(["/b"])")}));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].ports.empty());
    EXPECT_FALSE(none[0].projectDirectory);
}

TEST(DevWatchDockerDecode, ComposeFolderOnlyWhenAbsolute) {
    // Reading element 0 throws if the entry was dropped, so the cases below also show that an
    // unusable folder costs the record its folder and nothing else.
    const auto withFolder = [](const std::string& folder) {
        const auto labels =
            R"(,"Labels":{"com.docker.compose.project":"shop","com.docker.compose.project.working_dir":")" + folder +
            R"("})";
        return DevWatchDockerClient::decodeContainers(listing({entry(idOf(1), R"(["/web"])", "running", labels)}))
            .at(0)
            .projectDirectory;
    };
    EXPECT_EQ(withFolder("/home/ann/shop"), "/home/ann/shop");
    // The text begins with an invisible direction mark, not a slash, so testing for an absolute
    // path before cleaning would reject it.
    EXPECT_EQ(withFolder("\u202e/home/ann/shop"), "/home/ann/shop") << "cleaned first";
    EXPECT_EQ(withFolder("shop"), std::nullopt);
    EXPECT_EQ(withFolder(""), std::nullopt);
}

TEST(DevWatchDockerDecode, SortedByNameKeepingTheEnginesOrderForEqualNames) {
    const auto records = DevWatchDockerClient::decodeContainers(listing({
        entry(idOf(1), R"(["/b"])"),
        entry(idOf(2), R"(["/a"])"),
        entry(idOf(3), R"(["/B"])"),
        entry(idOf(4), R"(["/a"])"),
    }));
    // Names compare by character code, which puts the capital "B" before "a". The two records
    // named "a" stay in the order the engine gave, id 2 before id 4, so the sort has to be stable.
    EXPECT_EQ(namesOf(records), (std::vector<std::string>{"B", "a", "a", "b"}));
    EXPECT_EQ(records[1].id, idOf(2));
    EXPECT_EQ(records[2].id, idOf(4));
}

TEST(DevWatchDockerDecode, AnswersOfTheWrongShapeAreRefusedWhole) {
    // After the first two bodies, each has one defect in an otherwise usable entry. Ports must fit
    // 16 bits, so 70000 and -1 are refused and not wrapped. Names may be an empty array but not
    // null, while Ports and Labels may be null but not the wrong kind of container.
    const std::vector<std::string> bodies = {
        "not json",
        R"({"Id":"x"})",
        listing({R"({"Names":["/a"],"Image":"i","State":"running"})"}),
        listing({R"({"Id":null,"Names":["/a"],"Image":"i","State":"running"})"}),
        listing({R"({"Id":")" + idOf(1) + R"(","Names":null,"Image":"i","State":"running"})"}),
        listing({R"({"Id":")" + idOf(1) + R"(","Names":[1],"Image":"i","State":"running"})"}),
        listing({R"({"Id":")" + idOf(1) + R"(","Names":["/a"],"Image":7,"State":"running"})"}),
        listing({R"({"Id":")" + idOf(1) + R"(","Names":["/a"],"Image":"i"})"}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":[{"PublicPort":70000,"Type":"tcp"}])")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":[{"PublicPort":-1,"Type":"tcp"}])")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":[{"PublicPort":"80","Type":"tcp"}])")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":[{"PublicPort":80,"Type":6}])")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":{})")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Ports":[7])")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Labels":{"x":1})")}),
        listing({entry(idOf(1), R"(["/a"])", "running", R"(,"Labels":[])")}),
        // A broken entry refuses the answer even when it would not be listed.
        listing({entry(idOf(1), R"(["/a"])"), entry(idOf(2), R"(["/b"])", "exited", R"(,"Labels":{"x":1})")}),
    };
    for (const auto& body : bodies) {
        // The rows carry no names, so the body itself identifies the one that fails.
        SCOPED_TRACE(body);
        EXPECT_THROW(DevWatchDockerClient::decodeContainers(body), DevWatchDockerDecodingError);
    }
}

TEST(DevWatchDockerDecode, CleanDropsControlAndFormatCharactersAndKeeps4096Scalars) {
    // Characters are dropped one by one and terminal sequences are not parsed: the escape
    // character goes, but its "[31m" remains as text.
    EXPECT_EQ(DevWatchDockerClient::clean("a\tb\x1b[31mc\u200bd\u202ee\U0001F600"), "ab[31mcde\U0001F600");
    EXPECT_EQ(DevWatchDockerClient::clean(std::string(5000, 'x')), std::string(4096, 'x'));
    // Each of these characters takes two bytes in UTF-8. A limit counted in bytes would keep 2048
    // of them, while 4096 scalars give the 8192 bytes expected below.
    std::string wide;
    for (int i = 0; i < 5000; ++i)
        wide += "\u00e9";
    EXPECT_EQ(DevWatchDockerClient::clean(wide).size(), 4096u * 2);
}

TEST(DevWatchDockerDecode, APIVersionsThatCanStopWithATerm) {
    // The two parts are compared as numbers: "1.042" equals 1.42, and "10.0" passes although it
    // would sort before "2.0" as text.
    for (const auto* version : {"1.42", "1.43", "2.0", "1.042", "10.0"}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(DevWatchDockerClient::supportsTermStop(version));
    }
    // Exactly two parts made of digits are accepted, without sign, space or prefix. Numbers too
    // large to hold are refused and not wrapped. "0.99" fails because the major version is
    // compared first.
    for (const auto* version : {"1.41", "1.42.1", "v1.43", "1.", ".42", "", "1", "1.4a", " 1.42", "+1.42",
                                "99999999999999999999.0", "1.99999999999999999999", "0.99"}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(DevWatchDockerClient::supportsTermStop(version));
    }
    // Takes ApiVersion and not the engine's own Version, and returns it without judging it: 1.41
    // decodes fine although supportsTermStop() turns it down.
    EXPECT_EQ(DevWatchDockerClient::decodeAPIVersion(R"({"Version":"4.3.1","ApiVersion":"1.41"})"), "1.41");
    // An unquoted 1.41 is a JSON number and is refused, not converted to text.
    EXPECT_THROW(DevWatchDockerClient::decodeAPIVersion(R"({"ApiVersion":1.41})"), DevWatchDockerDecodingError);
    EXPECT_THROW(DevWatchDockerClient::decodeAPIVersion(R"([])"), DevWatchDockerDecodingError);
}
