#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillabode {

/// The desktop's way of opening things for the user.
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Opens the address in the user's default application for it (a browser for https). False when
    /// nothing could open it; true may only mean that an opener started.
    virtual bool openURL(const std::string& url) = 0;

    /// Opens the address for an action of the user, who is told when it fails. Returns at once; the
    /// completion runs once, on the main thread, with whether the opener found something to open it.
    /// This default answers at once with openURL(url).
    virtual void openURL(const std::string& url, std::function<void(bool opened)> completion) {
        const bool opened = openURL(url);
        if (completion) completion(opened);
    }

    /// Starts a new instance of an application from its executable, with the arguments, even when one is
    /// running already. The completion runs once, on the main thread, with whether it started.
    virtual void openApplication(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                 std::function<void(bool started)> completion) = 0;
};

} // namespace quillabode
