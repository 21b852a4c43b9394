#pragma once

#include "DevWatch/DevWatchListenerKey.hpp"
#include "DevWatch/DevWatchProcess.hpp"

#include <string>

// What the watch's lifecycle, its rows and its actions share: each compares processes and keys listeners the
// same way.
namespace quillabode::DevWatchControllerShared {

/// The same run of the same program in the same folder.
inline bool sameProcess(const DevWatchProcess& a, const DevWatchProcess& b) {
    return a.identity == b.identity && a.name == b.name && a.executablePath == b.executablePath &&
           a.workingDirectory == b.workingDirectory;
}

inline DevWatchListenerKey keyOf(const DevWatchListener& listener) {
    return {listener.process.identity, listener.port};
}

/// The last part of a path, trailing slashes aside.
inline std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace quillabode::DevWatchControllerShared
