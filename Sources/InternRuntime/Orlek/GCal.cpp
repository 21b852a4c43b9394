/*
 * Runs the calendar script once per operation and turns its output into lists, errors or a plain
 * yes or no. Commands pass through run, which puts the script's path in front, and their output
 * goes to the envelope decoders. agenda and free report failures by throwing, while people and
 * rooms log them, return an empty list and keep only good answers in the caches. apply and addRoom
 * consult the dry-run switch before they start the script.
 */
#include "Orlek/GCal.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Calendar.hpp"
#include "Orlek/Texts.hpp"

#include <chrono>
#include <thread>

namespace quillabode::orlek {

namespace {

// The day is taken in the configured zone, not in UTC: 20:00 UTC on 5 January is already 6 January
// in a zone at +05:30.
std::string today(const Clock& clock, const TimeZone& zone) {
    const auto local = zone.localDateTime(clock.now());
    return formatDay(CivilDate{local.year, local.month, local.day});
}

// Cuts between whole visible characters, so a shortened log text doesn't end in half of one.
std::string firstCharacters(const std::string& text, std::size_t count) {
    return UnicodeText::prefixGraphemes(text, count);
}

} // namespace

// Missing fields go out as empty texts or an empty list, so the first five members are present in
// each object; "room" is left out when unset. Text with broken UTF-8 makes the encoding throw,
// which apply catches.
std::string createArgument(const Action& action) {
    Json object = Json::object();
    object["title"] = action.title.value_or("");
    object["date"] = action.date.value_or("");
    object["start"] = action.start.value_or("");
    object["end"] = action.end.value_or("");
    object["guests"] = action.guests.value_or(std::vector<std::string>{});
    if (action.room) object["room"] = *action.room;
    return encodeJson(object, JsonStyle::compact);
}

std::string inviteArgument(const Action& action) {
    return encodeJson(Json(action.guests.value_or(std::vector<std::string>{})), JsonStyle::compact);
}

std::string dryRunLine(const Action& action, const std::string& account) {
    return "DRY RUN [" + account + "]: would " + action.op + " " + action.id + " " + action.title.value_or("") +
           " guests " + quotedList(action.guests.value_or(std::vector<std::string>{})) + " room " +
           action.room.value_or("");
}

// Config, log and clock are kept as references, so they must outlive this object.
GCal::GCal(const Config& config, InternLog& log, const Clock& clock, Runner runner, Pause pause)
    : config_(config), log_(log), clock_(clock), runner_(std::move(runner)), pause_(std::move(pause)) {
    if (!pause_) pause_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

ScriptRun GCal::run(const std::vector<std::string>& arguments, const std::string& account, double timeout) {
    // Node takes the script to run as its first argument; the command word and its values follow.
    std::vector<std::string> full{config_.calScript().string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return runner_(config_.node(), full, account, timeout);
}

std::vector<CalEvent> GCal::agenda(const std::string& account, int days) {
    const auto result = run({"agenda", today(clock_, config_.zone()), std::to_string(days)}, account, 30);
    const auto envelope = decodeAgenda(result.out);
    if (!envelope) throw CalendarError::failed("no response");
    // Tested before "ok", so an expired sign-in gets its own kind of error whatever "ok" says.
    if (envelope->error == "auth_expired") throw CalendarError::authExpired();
    if (envelope->ok && envelope->events) return *envelope->events;
    // Also reached when "ok" is true but "events" is absent; without an "error" text the reason is
    // then "unknown".
    throw CalendarError::failed(envelope->error.value_or("unknown"));
}

Availability GCal::free(const std::string& account, const std::string& date, const std::string& start,
                        const std::string& end) {
    const auto result = run({"free", date, start, end}, account, 60);
    const auto envelope = decodeAvailability(result.out);
    if (!envelope) throw CalendarError::failed("no response");
    if (envelope->error == "auth_expired") throw CalendarError::authExpired();
    // Both lists are required, so a caller may read free and busy from the result without testing
    // them again.
    if (envelope->ok && envelope->free && envelope->busy) return *envelope;
    throw CalendarError::failed(envelope->error.value_or("unknown"));
}

// The caller must hold mutex_. The list is returned as a copy, so it stays usable after the lock
// is released. An entry aged exactly 21600 seconds is already stale, as the test is a strict "less
// than".
template <typename T>
std::optional<std::vector<T>> GCal::fresh(const std::map<std::string, Entry<T>>& cache, const std::string& account) {
    const auto found = cache.find(account);
    if (found == cache.end()) return std::nullopt;
    // A fetch time in the future also counts as fresh.
    if (clock_.now() - found->second.fetched < cacheSeconds) return found->second.list;
    return std::nullopt;
}

std::vector<Person> GCal::people(const std::string& account) {
    {
        // The lock covers only the lookup and is released before the script runs, so a slow run
        // doesn't hold up other threads. Two threads that both miss will both run the script, and
        // the later store wins.
        std::lock_guard lock(mutex_);
        if (auto cached = fresh(peopleCache_, account)) return *cached;
    }
    const auto result = run({"people"}, account, 60);
    const auto envelope = decodePeopleEnvelope(result.out);
    if (envelope && envelope->ok && envelope->people) {
        {
            std::lock_guard lock(mutex_);
            // Only a good answer is stored, even an empty one; after a failure the next call runs
            // the script again.
            peopleCache_[account] = Entry<Person>{clock_.now(), *envelope->people};
        }
        log_.log("people [" + account + "]: " + std::to_string(envelope->people->size()));
        return *envelope->people;
    }
    log_.log("people failed: " + firstCharacters(result.out, 200));
    return {};
}

// Takes the same course as people, with its own cache under the same mutex, but a good answer
// writes no log line.
std::vector<Room> GCal::rooms(const std::string& account) {
    {
        std::lock_guard lock(mutex_);
        if (auto cached = fresh(roomsCache_, account)) return *cached;
    }
    const auto result = run({"rooms"}, account, 60);
    const auto envelope = decodeRoomsEnvelope(result.out);
    if (envelope && envelope->ok && envelope->rooms) {
        std::lock_guard lock(mutex_);
        roomsCache_[account] = Entry<Room>{clock_.now(), *envelope->rooms};
        return *envelope->rooms;
    }
    log_.log("rooms failed: " + firstCharacters(result.out, 200));
    return {};
}

bool GCal::isDry(const std::string& account) const {
    // Looked up on each call; an unset variable counts as "0".
    const std::string value = config_.env("INTERN_DRY_RUN").value_or("0");
    return value == "1" || value == account;
}

bool GCal::addRoom(const std::string& eventID, const std::string& room, const std::string& account) {
    if (isDry(account)) {
        log_.log("DRY RUN [" + account + "]: would add room " + room + " to " + eventID);
        return true;
    }
    const auto envelope = decodeResult(run({"addroom", eventID, room}, account, 30).out);
    return envelope && envelope->ok;
}

bool GCal::apply(const Action& action, const std::string& account) {
    // "rooms" is turned away even if the allowed set holds it, because it would otherwise fall
    // through to the last branch below and be sent as a response to an event.
    if (!allowedOps().count(action.op) || action.op == "rooms") return false;
    if (isDry(account)) {
        log_.log(dryRunLine(action, account));
        pause_(0.4);
        return true;
    }
    if (action.op == "addroom") {
        if (!action.room) return false;
        return addRoom(action.id, *action.room, account);
    }
    std::vector<std::string> arguments;
    try {
        // Whatever allowed word is left at the end of this chain is itself the answer to an
        // invitation: the script gets "respond", the event's id and that word.
        if (action.op == "delete")
            arguments = {"delete", action.id};
        else if (action.op == "create")
            arguments = {"create", createArgument(action)};
        else if (action.op == "invite")
            arguments = {"invite", action.id, inviteArgument(action)};
        else
            arguments = {"respond", action.id, action.op};
    } catch (const std::exception&) {
        // Text that JSON cannot carry (broken UTF-8) cannot reach the script.
        return false;
    }
    // Stands outside the try block, so an exception from the runner goes on to the caller and
    // isn't turned into false.
    const auto result = run(arguments, account, 30);
    const auto envelope = decodeResult(result.out);
    const bool ok = envelope && envelope->ok;
    // On failure the script's raw output is logged, so the reason can be found there although the
    // caller only gets false.
    log_.log("apply [" + account + "] " + action.op + " " + action.id + " -> " + (ok ? std::string("ok") : result.out));
    return ok;
}

} // namespace quillabode::orlek
