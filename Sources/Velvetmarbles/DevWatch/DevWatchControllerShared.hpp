#pragma once

#include "DevWatch/DevWatchController.hpp"

// What the controller's files share: its lifecycle, its rows and its actions each compare processes and key
// listeners the same way.
namespace quillabode::DevWatchControllerShared {

/// The same run of the same program in the same folder.
inline bool sameProcess(const DevWatchProcess& a, const DevWatchProcess& b) {
    return a.identity == b.identity && a.name == b.name && a.executablePath == b.executablePath &&
           a.workingDirectory == b.workingDirectory;
}

inline DevWatchListenerKey keyOf(const DevWatchListener& listener) {
    return {listener.process.identity, listener.port};
}

} // namespace quillabode::DevWatchControllerShared
