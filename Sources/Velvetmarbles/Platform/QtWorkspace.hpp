#pragma once

#include "Platform/Workspace.hpp"

namespace quillabode {

/// Workspace through the desktop's URL handlers (xdg-open) and detached child processes.
class QtWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override;
    void openApplication(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         std::function<void(bool started)> completion) override;
};

} // namespace quillabode
