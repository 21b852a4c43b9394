/*
 * Checks that a saved cache comes back byte for byte, which files count as no cache, when a cache
 * turns stale, and how its folders are made. Payload, signature and fetch time go out through save
 * and return through load, which takes the public key and gives nothing if the signature does not
 * match. Since the signature covers the exact payload text, parsing and rewriting the document on
 * the way would break it.
 */
#include "Foundation/AtomicFile.hpp"
#include "Remote/RemoteConfig.hpp"
#include "Remote/RemoteConfigCache.hpp"

#include "TestSigner.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Spaced and unordered on purpose: the cache must keep these exact bytes.
const std::string cachedPayload = "{ \"news\": [], \"v\": 1,\n \"characters\": {}, \"min_app\": \"2\" }";

} // namespace

TEST(RemoteConfigCache, ASavedCacheLoadsWithTheSameBytesAndTime) {
    const TestSigner signer;
    TemporaryFolder folder;
    const auto path = folder / "Quillabode/control/config-cache.json";
    const RemoteConfigCache cache{{cachedPayload, signer.sign(cachedPayload)}, Date{787456789.25}};
    cache.save(path);

    const auto json = parseJson(readText(path));
    ASSERT_TRUE(json);
    EXPECT_DOUBLE_EQ((*json)["fetchedAt"].get<double>(), 787456789.25);
    // The file is a single line even though the payload contains a line break.
    EXPECT_EQ(readText(path).find('\n'), std::string::npos);

    const auto loaded = RemoteConfigCache::load(path, signer.publicKey());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, cache);
    // Checks the signature against the key again and decodes the payload.
    EXPECT_EQ(loaded->verified(signer.publicKey()).minApp, "2");
}

TEST(RemoteConfigCache, AnUnusableFileLoadsAsNoCacheAndIsLeftAlone) {
    const TestSigner signer;
    const TestSigner other;
    TemporaryFolder folder;
    const auto path = folder / "config-cache.json";
    const RemoteConfigCache cache{{cachedPayload, signer.sign(cachedPayload)}, Date{1000}};
    cache.save(path);
    const auto saved = readText(path);
    // Written under one key and read under another.
    EXPECT_FALSE(RemoteConfigCache::load(path, other.publicKey()));
    EXPECT_EQ(readText(path), saved);

    // From an empty or cut-off file to a wrong top-level type, a missing fetchedAt, a payload that
    // is not Base64 and a fetchedAt that is text. None of them may make load throw.
    const std::string broken[] = {"",
                                  "{",
                                  "[]",
                                  R"({"document":{"payload":"e30=","signature":""}})",
                                  R"({"document":{"payload":"%%","signature":"AA=="},"fetchedAt":1})",
                                  R"({"document":{"payload":"e30=","signature":"AA=="},"fetchedAt":"x"})"};
    for (const auto& text : broken) {
        writeText(path, text);
        EXPECT_FALSE(RemoteConfigCache::load(path, signer.publicKey())) << text;
        EXPECT_EQ(readText(path), text);
    }
    EXPECT_FALSE(RemoteConfigCache::load(folder / "missing.json", signer.publicKey()));
}

TEST(RemoteConfigCache, StaleAfterSixHoursOrWhenTheClockWentBack) {
    // A start of 100000 leaves room for the case one second earlier.
    const RemoteConfigCache cache{{}, Date{100000}};
    struct Case {
        double after;
        bool stale;
    };
    // The limit is inclusive: a millisecond under six hours is fresh, exactly six hours is stale.
    // A fetch time in the future is stale too, or a clock set back would keep an old cache fresh
    // for too long.
    const Case cases[] = {
        {0, false}, {5 * 3600 + 59 * 60, false}, {6 * 3600 - 0.001, false}, {6 * 3600, true}, {7 * 3600, true},
        {-1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(cache.needsRefresh(cache.fetchedAt + c.after), c.stale) << c.after;
}

TEST(RemoteConfigCache, ASaveIntoAFolderThatCannotBeMadeThrows) {
    TemporaryFolder folder;
    writeText(folder / "file", "x");
    const RemoteConfigCache cache{{cachedPayload, std::string(64, 'x')}, Date{1}};
    // The parent is a regular file, so no folder can be made there and the caller gets an
    // exception.
    EXPECT_THROW(cache.save(folder / "file" / "config-cache.json"), FileError);
}

TEST(RemoteConfigCache, TheFoldersASaveMakesArePrivate) {
    const TestSigner signer;
    TemporaryFolder folder;
    const auto path = RemoteConfigCache::location(folder / "share");
    RemoteConfigCache{{cachedPayload, signer.sign(cachedPayload)}, Date{787456789.25}}.save(path);
    // None of the three levels exists before the save, so the check covers the folders in between
    // as well as the last one.
    for (const auto& made : {folder / "share", folder / "share" / "Quillabode", path.parent_path()}) {
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        // The mask drops the file type bits, leaving the permissions: full access for the owner
        // and none for others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}
