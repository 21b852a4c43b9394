#pragma once

#include "Foundation/TimeZone.hpp"

#include <QObject>

#include <filesystem>
#include <string>

class QFileSystemWatcher;
class QSocketNotifier;

namespace quillabode {

/// Tells the process when the wall clock is set and when the system's time zone changes, as the in-process
/// notifications "Quillabode.SystemClockChanged" and "Quillabode.SystemTimeZoneChanged". The clock is watched
/// with a real-time timerfd that the kernel cancels when the time is set; the zone through the zone link
/// ("/etc/localtime", or the file QUILLABODE_LOCALTIME names) and "/etc/timezone", watching their folders
/// because tools replace the link rather than write it.
class SystemTimeWatcher : public QObject {
public:
    static constexpr const char* clockChangedNotification = "Quillabode.SystemClockChanged";
    static constexpr const char* timeZoneChangedNotification = "Quillabode.SystemTimeZoneChanged";

    SystemTimeWatcher();
    ~SystemTimeWatcher() override;

    /// The system's zone now: a known zone named by $TZ, else the zone the link points into, else the name in
    /// "/etc/timezone", else the time-zone library's own answer. Names are looked up, never opened as paths.
    static TimeZone currentTimeZone();
    /// The zone link this process reads.
    static std::filesystem::path localtimePath();

    /// Whether the wall clock is watched (a timerfd could be made).
    bool watchesClock() const { return timerFD_ >= 0; }

private:
    void armClockTimer();
    void clockTimerFired();
    void zoneFilesChanged();

    int timerFD_ = -1;
    QSocketNotifier* clockNotifier_ = nullptr;
    QFileSystemWatcher* zoneWatcher_ = nullptr;
    std::string lastZone_;
};

} // namespace quillabode
