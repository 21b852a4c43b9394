#pragma once

#include "Foundation/SettingsStore.hpp"
#include "Orlek/Config.hpp"

#include "TestSupport.hpp"

#include <map>
#include <optional>
#include <string>

namespace quillabode::testing {

/// The intern's configuration in a home of its own, read from a settings suite in memory and an environment
/// the test fills.
struct OrlekTestConfig {
    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
    orlek::Config config{orlek::ConfigPaths::forHome(home.path()), suite, nullptr,
                         [this](const std::string& key) -> std::optional<std::string> {
                             const auto found = environment.find(key);
                             if (found == environment.end()) return std::nullopt;
                             return found->second;
                         }};
};

} // namespace quillabode::testing
