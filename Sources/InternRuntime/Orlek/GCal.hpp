#pragma once

#include "Foundation/Clock.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/Envelopes.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Records.hpp"
#include "Orlek/ScriptRunner.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillabode::orlek {

/// A reading operation of the calendar script failed. The callers choose their own words.
class CalendarError : public std::runtime_error {
public:
    enum class Kind { failed, authExpired };

    static CalendarError failed(std::string reason) { return CalendarError(Kind::failed, std::move(reason)); }
    static CalendarError authExpired() { return CalendarError(Kind::authExpired, "auth_expired"); }

    Kind kind() const { return kind_; }
    /// The script's "error" text, "no response" or "unknown" (failed only).
    const std::string& reason() const { return reason_; }

private:
    CalendarError(Kind kind, std::string reason)
        : std::runtime_error(reason), kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

/// The calendar script's client: one operation per command word, the envelopes, the six-hour caches of
/// people and rooms per account, the dry-run switch and the log lines. Every operation blocks while the
/// script runs; call them off the main thread. The caches are guarded, so any thread may call.
class GCal {
public:
    using Runner =
        std::function<ScriptRun(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                std::string_view account, double timeout)>;
    /// Waits the seconds (the dry run's pause); tests pass one that returns at once.
    using Pause = std::function<void(double seconds)>;

    static constexpr double cacheSeconds = 21600;

    GCal(const Config& config, InternLog& log, const Clock& clock, Runner runner = runScript, Pause pause = {});

    /// The account's events from today for `days` days, in the script's order. Throws CalendarError.
    std::vector<CalEvent> agenda(const std::string& account, int days);
    /// Never fail: empty on any failure.
    std::vector<Person> people(const std::string& account);
    std::vector<Room> rooms(const std::string& account);
    /// Throws CalendarError.
    Availability free(const std::string& account, const std::string& date, const std::string& start,
                      const std::string& end);
    bool addRoom(const std::string& eventID, const std::string& room, const std::string& account);
    /// Makes one confirmed change; false when the change was not made.
    bool apply(const Action& action, const std::string& account);

    /// Changes for the account are only logged ("INTERN_DRY_RUN" is "1" or names the account).
    bool isDry(const std::string& account) const;

private:
    ScriptRun run(const std::vector<std::string>& arguments, const std::string& account, double timeout);
    template <typename T> struct Entry {
        Date fetched;
        std::vector<T> list;
    };
    template <typename T>
    std::optional<std::vector<T>> fresh(const std::map<std::string, Entry<T>>& cache, const std::string& account);

    const Config& config_;
    InternLog& log_;
    const Clock& clock_;
    Runner runner_;
    Pause pause_;
    std::mutex mutex_;
    std::map<std::string, Entry<Person>> peopleCache_;
    std::map<std::string, Entry<Room>> roomsCache_;
};

/// The create command's object, compact: "title", "date", "start", "end", "guests" and, when named, "room".
std::string createArgument(const Action& action);
/// The invite command's guest array, compact.
std::string inviteArgument(const Action& action);
/// The dry run's log line of a change.
std::string dryRunLine(const Action& action, const std::string& account);

} // namespace quillabode::orlek
