/*
 * Checks, from a table of cases, how the presence of a session bus is decided from an address and
 * a runtime folder. An address that is set decides alone; without one, a "bus" entry in the
 * runtime folder does.
 */
#include "Foundation/SessionBus.hpp"

#include "TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace quillabode;
using namespace quillabode::testing;

TEST(SessionBus, FoundWhereClientsLookForIt) {
    TemporaryFolder runtime;
    TemporaryFolder empty;
    // An empty ordinary file is enough: the check looks for the path and does not connect.
    std::ofstream(runtime / "bus") << "";
    const std::string socket = (runtime / "bus").string();
    const std::string there = "unix:path=" + socket;
    const std::string gone = "unix:path=" + (empty / "bus").string();
    const std::string runtimeFolder = runtime.path().string();
    const std::string emptyFolder = empty.path().string();
    // An empty optional is passed on as a null pointer, which keeps "unset" apart from the empty
    // text.
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> runtimeDirectory;
        bool present;
    };
    const auto unset = std::nullopt;
    // In a list split by ";" one existing path suffices. The abstract and TCP addresses are
    // expected to count although the test sets up nothing behind them.
    const Case cases[] = {
        {unset, unset, false},
        {"", unset, false},
        {unset, emptyFolder, false},
        {unset, runtimeFolder, true},
        // A relative runtime folder is not one.
        {unset, "bus-folder", false},
        {there, unset, true},
        {(there + ",guid=0123"), unset, true},
        // An address that is set is the only one clients try.
        {gone, runtimeFolder, false},
        {(gone + ";" + there), unset, true},
        {"unix:abstract=/tmp/dbus-x", unset, true},
        {"tcp:host=localhost,port=1", unset, true},
        {"unix:path=", unset, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionBus::present(c.address ? c.address->c_str() : nullptr,
                                      c.runtimeDirectory ? c.runtimeDirectory->c_str() : nullptr),
                  c.present)
            << c.address.value_or("(unset)") << " / " << c.runtimeDirectory.value_or("(unset)");
}
