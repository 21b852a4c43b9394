#pragma once

#include "Foundation/Json.hpp"

#include "TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillabode::orlek::testing {

/// Debian's Node.js, which the stand-in scripts run on.
inline std::filesystem::path nodeExecutable() { return "/usr/bin/node"; }

/// A stand-in script from the test data copied into place.
inline void installStandIn(const std::string& name, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QUILLABODE_TEST_DATA) / "orlek" / name, to,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

/// Every JSON line of a record file written by a stand-in.
inline std::vector<Json> recordedLines(const std::filesystem::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (auto parsed = parseJson(line)) lines.push_back(*parsed);
    return lines;
}

} // namespace quillabode::orlek::testing
