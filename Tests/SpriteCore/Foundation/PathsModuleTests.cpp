#include "Foundation/Paths.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

// A build or an unpacked application folder keeps the modules beside the program; an installation under a prefix
// keeps them in lib/quillabode, found from bin/ whatever the prefix.
TEST(PathsModule, BesideTheProgramElseInTheInstallationsLibraryFolder) {
    TemporaryFolder folder;
    const fs::path build = folder / "build";
    writeText(build / "quillabode", "");
    writeText(build / "libquillabode-audio.so", "");
    EXPECT_EQ(Paths::module("libquillabode-audio.so", build / "quillabode"), build / "libquillabode-audio.so");

    const fs::path prefix = folder / "my prefix";
    writeText(prefix / "bin" / "quillabode", "");
    writeText(prefix / "lib" / "quillabode" / "libquillabode-audio.so", "");
    EXPECT_EQ(Paths::module("libquillabode-audio.so", prefix / "bin" / "quillabode"),
              prefix / "lib" / "quillabode" / "libquillabode-audio.so");
    // Nothing anywhere: the installation's place, where loading then fails and is reported.
    EXPECT_EQ(Paths::module("libquillabode-speech.so", build / "quillabode"),
              folder / "lib" / "quillabode" / "libquillabode-speech.so");
}
