/*
 * Turns two system signals into in-process notifications: a cancelled timerfd means the wall clock
 * was set, and a change in a watched folder may mean a new time zone. The constructor starts both
 * watches, and their events arrive through Qt's event loop, so nothing is reported until that loop
 * runs. Each clock event arms the timer again for the next one; a folder event counts only when
 * the zone worked out afresh differs from the last one seen.
 */
#include "Platform/SystemTimeWatcher.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"

#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quillabode {

namespace {

// The zone name a link target ends in: ".../zoneinfo/Europe/Paris" gives "Europe/Paris".
std::optional<TimeZone> zoneOfLink(const std::filesystem::path& link) {
    // The error code keeps a missing link, or a plain file in its place, from throwing; either
    // gives no zone and the caller tries its next source.
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error);
    if (error) return std::nullopt;
    const std::string text = target.string();
    const auto marker = text.rfind("zoneinfo/");
    if (marker == std::string::npos) return std::nullopt;
    // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/posix/Europe/Paris" leaves
    // "posix/Europe/Paris", and the loop below cuts that to "Europe/Paris".
    std::string name = text.substr(marker + 9);
    // The "posix/" and "right/" copies name the same zones.
    for (const char* prefix : {"posix/", "right/"})
        if (name.starts_with(prefix)) name.erase(0, std::string_view(prefix).size());
    return TimeZone::named(name);
}

std::optional<TimeZone> zoneOfFile(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string name;
    if (!stream || !std::getline(stream, name)) return std::nullopt;
    // getline drops only the "\n", and a leftover "\r" or space would make the lookup miss a known
    // name.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
        name.pop_back();
    return TimeZone::named(name);
}

} // namespace

std::filesystem::path SystemTimeWatcher::localtimePath() {
    if (const char* path = std::getenv("QUILLABODE_LOCALTIME"); path != nullptr && path[0] != '\0') return path;
    return "/etc/localtime";
}

TimeZone SystemTimeWatcher::currentTimeZone() {
    if (const char* variable = std::getenv("TZ"); variable != nullptr && variable[0] != '\0') {
        std::string_view name(variable);
        // $TZ may be written ":Europe/Paris"; the colon is not part of the name. A value that
        // names no known zone falls through to the link.
        if (name.front() == ':') name.remove_prefix(1);
        if (auto zone = TimeZone::named(name)) return *zone;
    }
    if (auto zone = zoneOfLink(localtimePath())) return *zone;
    if (std::getenv("QUILLABODE_LOCALTIME") == nullptr) {
        if (auto zone = zoneOfFile("/etc/timezone")) return *zone;
    }
    return TimeZone::current();
}

SystemTimeWatcher::SystemTimeWatcher() {
    timerFD_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFD_ >= 0) {
        armClockTimer();
        clockNotifier_ = new QSocketNotifier(timerFD_, QSocketNotifier::Read, this);
        QObject::connect(clockNotifier_, &QSocketNotifier::activated, this, [this] { clockTimerFired(); });
    } else {
        Log::error("The wall clock cannot be watched: no timerfd");
    }

    // The baseline for zoneFilesChanged(); left empty, it would make the first unrelated change in
    // the folder look like a new zone.
    lastZone_ = currentTimeZone().identifier();
    zoneWatcher_ = new QFileSystemWatcher(this);
    const std::filesystem::path link = localtimePath();
    QStringList folders{QString::fromStdString(link.parent_path().string())};
    if (link == "/etc/localtime") folders << QStringLiteral("/etc");
    folders.removeDuplicates();
    zoneWatcher_->addPaths(folders);
    QObject::connect(zoneWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] { zoneFilesChanged(); });
}

SystemTimeWatcher::~SystemTimeWatcher() {
    if (timerFD_ >= 0) ::close(timerFD_);
}

void SystemTimeWatcher::armClockTimer() {
    // An absolute expiry far ahead: it never fires; the kernel cancels it when the clock is set.
    itimerspec spec{};
    spec.it_value.tv_sec = 0x7fffffffL;
    timerfd_settime(timerFD_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void SystemTimeWatcher::clockTimerFired() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(timerFD_, &expirations, sizeof expirations);
    // A read that fails with ECANCELED is how the kernel reports that the clock was set. The timer
    // is armed before the post, so the watch is already in place while observers run.
    if (got < 0 && errno == ECANCELED) {
        armClockTimer();
        NotificationCenter::standard().post(clockChangedNotification);
        return;
    }
    armClockTimer();
}

void SystemTimeWatcher::zoneFilesChanged() {
    const std::string zone = currentTimeZone().identifier();
    // The folder reports any entry that comes or goes, so most events may have nothing to do with
    // the zone. While $TZ names a known zone, changes to the files post nothing.
    if (zone == lastZone_) return;
    lastZone_ = zone;
    NotificationCenter::standard().post(timeZoneChangedNotification);
}

} // namespace quillabode
