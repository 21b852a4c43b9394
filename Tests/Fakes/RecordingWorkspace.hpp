#pragma once

// Header-only: include it only from test programs that link Velvetmarbles.

#include "Platform/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillabode::testing {

/// Records what was opened; launches report `launchSucceeds` at once.
class RecordingWorkspace final : public Workspace {
public:
    struct Launch {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
    };

    using Workspace::openURL;
    bool openURL(const std::string& url) override {
        openedURLs.push_back(url);
        return openSucceeds;
    }
    void openApplication(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         std::function<void(bool started)> completion) override {
        launches.push_back({executable, arguments});
        if (completion) completion(launchSucceeds);
    }

    std::vector<std::string> openedURLs;
    std::vector<Launch> launches;
    bool openSucceeds = true;
    bool launchSucceeds = true;
};

} // namespace quillabode::testing
