#pragma once

#include "Platform/Workspace.hpp"

#include <chrono>

namespace quillabode {

/// Workspace through the desktop's URL handlers (xdg-open) and detached child processes.
class QtWorkspace final : public Workspace {
public:
    /// An opener still running after `stillRunningMeansOpened` has found a program: the generic xdg-open
    /// runs the browser in the foreground and only ends with it.
    explicit QtWorkspace(std::chrono::milliseconds stillRunningMeansOpened = std::chrono::seconds(5))
        : stillRunningMeansOpened_(stillRunningMeansOpened) {}

    bool openURL(const std::string& url) override;
    /// Runs xdg-open and answers from its exit status (false when it fails or cannot start); without
    /// xdg-open, what the desktop services say.
    void openURL(const std::string& url, std::function<void(bool opened)> completion) override;
    void openApplication(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         std::function<void(bool started)> completion) override;

    /// The opener for views made without the application's environment (a bubble's own content).
    static QtWorkspace& shared();
    /// The percent-encoded "file://" address of a local path.
    static std::string fileURL(const std::filesystem::path& path);

private:
    std::chrono::milliseconds stillRunningMeansOpened_;
};

} // namespace quillabode
