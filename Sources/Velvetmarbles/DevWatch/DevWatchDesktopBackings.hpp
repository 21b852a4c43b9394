#pragma once

#include "DevWatch/DevWatchPlatform.hpp"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

/// Running applications from the X11 window manager: the windows of the root's _NET_CLIENT_LIST grouped by
/// _NET_WM_PID, named by their installed desktop file, else by WM_CLASS. A polite quit asks the window
/// manager to close each window (_NET_CLOSE_WINDOW), or, without one, sends WM_DELETE_WINDOW itself. Away
/// from X11 the list is empty.
class X11RunningApps final : public DevWatchRunningApps, public QAbstractNativeEventFilter {
public:
    /// The probe's installed applications name the windows' programs.
    explicit X11RunningApps(std::shared_ptr<const DevWatchProbe> probe);
    ~X11RunningApps() override;

    std::vector<DevWatchRunningApplication> list() override;
    bool terminate(std::int32_t pid) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Window {
        std::uint32_t id = 0;
        std::int32_t pid = 0;
        bool normal = false;
    };
    std::vector<Window> windows();
    std::uint32_t atom(const char* name);

    std::shared_ptr<const DevWatchProbe> probe_;
    void* connection_ = nullptr; // xcb_connection_t
    std::uint32_t root_ = 0;
    std::uint32_t clientListAtom_ = 0;
};

/// The network's reachability from Qt's network information (NetworkManager on Linux desktops) and the
/// interfaces' counters.
class QtDevWatchNetwork final : public DevWatchNetwork {
public:
    void start(std::function<void(bool online)> update) override;
    void cancel() override;
    std::optional<DevWatchNetworkSample> sample() override;

private:
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace quillabode
