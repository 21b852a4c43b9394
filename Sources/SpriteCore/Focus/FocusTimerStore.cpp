/*
 * Turns a focus timer into a JSON document and back, and keeps that document in one file. Loading
 * reads the text, parses it, checks the members, rebuilds the timer and then normalizes it, since
 * decoding hands back the stored fields unrepaired. Saving decodes the existing file first,
 * because content that does not decode is moved aside rather than overwritten. Both directions
 * rely on the same member names, so a change to the stored form has to be made in encode and
 * decode together.
 */
#include "Focus/FocusTimerStore.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"

namespace quillabode {

Json FocusTimerStore::encode(const FocusTimer& timer) {
    const TimerSettings& s = timer.settings();
    Json settings = Json::object();
    settings["focusMinutes"] = s.focusMinutes;
    settings["longBreakEvery"] = s.longBreakEvery;
    settings["longBreakMinutes"] = s.longBreakMinutes;
    settings["shortBreakMinutes"] = s.shortBreakMinutes;
    settings["startRestsAutomatically"] = s.startRestsAutomatically;

    Json document = Json::object();
    document["completedFocusSessions"] = timer.completedFocusSessions();
    // Left out when there is no deadline; decode reads the absence as "none" and not as damage.
    if (timer.deadline()) document["deadline"] = timer.deadline()->secondsSinceReferenceDate;
    document["phase"] = std::string(toString(timer.phase()));
    document["phaseDuration"] = timer.phaseDuration();
    document["remainingSeconds"] = timer.remainingSeconds();
    document["settings"] = std::move(settings);
    document["status"] = std::string(toString(timer.status()));
    return document;
}

std::optional<FocusTimer> FocusTimerStore::decode(const Json& document) {
    using namespace json_read;
    if (!document.is_object()) return std::nullopt;
    const Json* settingsObject = member(document, "settings");
    if (settingsObject == nullptr || !settingsObject->is_object()) return std::nullopt;

    // An absent member and one of the wrong type both come back empty, so a single test below
    // covers either case.
    auto integerMember = [](const Json& object, const char* key) -> std::optional<std::int64_t> {
        const Json* value = member(object, key);
        return value ? int64(*value) : std::nullopt;
    };
    auto numberMember = [](const Json& object, const char* key) -> std::optional<double> {
        const Json* value = member(object, key);
        return value ? number(*value) : std::nullopt;
    };

    const auto focus = integerMember(*settingsObject, "focusMinutes");
    const auto every = integerMember(*settingsObject, "longBreakEvery");
    const auto longBreak = integerMember(*settingsObject, "longBreakMinutes");
    const auto shortBreak = integerMember(*settingsObject, "shortBreakMinutes");
    if (!focus || !every || !longBreak || !shortBreak) return std::nullopt;
    // This settings member may be absent and then counts as true, but a value that is not a
    // boolean still rejects the whole document.
    bool automatic = true;
    if (const Json* value = member(*settingsObject, "startRestsAutomatically")) {
        const auto flag = boolean(*value);
        if (!flag) return std::nullopt;
        automatic = *flag;
    }

    const auto completed = integerMember(document, "completedFocusSessions");
    const Json* phaseValue = member(document, "phase");
    const Json* statusValue = member(document, "status");
    const auto phaseDuration = numberMember(document, "phaseDuration");
    const auto remaining = numberMember(document, "remainingSeconds");
    if (!completed || !phaseValue || !statusValue || !phaseDuration || !remaining) return std::nullopt;
    const auto phaseText = string(*phaseValue);
    const auto statusText = string(*statusValue);
    if (!phaseText || !statusText) return std::nullopt;
    const auto phase = timerPhaseFromString(*phaseText);
    const auto status = timerStatusFromString(*statusText);
    if (!phase || !status) return std::nullopt;

    std::optional<Date> deadline;
    if (const Json* value = member(document, "deadline")) {
        const auto seconds = number(*value);
        if (!seconds) return std::nullopt;
        deadline = Date{*seconds};
    }

    // The four numbers share one type, so swapped arguments would compile unnoticed; they go in as
    // focus, short, long, every. Lengths out of range are clamped and not rejected: a stored
    // focusMinutes of 500 becomes 120.
    const TimerSettings settings = TimerSettings::clamped(*focus, *shortBreak, *longBreak, *every, automatic);
    return FocusTimer::fromStoredFields(settings, *phase, *status, *remaining, *completed, deadline, *phaseDuration);
}

namespace {

std::optional<FocusTimer> decodeText(std::string_view text) {
    const auto document = parseJson(text);
    return document ? FocusTimerStore::decode(*document) : std::nullopt;
}

} // namespace

FocusTimer FocusTimerStore::load(Date at) const {
    removeStaleTemporaryFiles(url_);
    std::error_code error;
    const auto text = readWholeFile(url_, error);
    if (thereButUnreadable(error))
        throw FileError("Could not read the focus timer “" + url_.string() + "”: " + error.message(), error);
    // Past the throw above, an error means either a missing file, which ends here with a fresh
    // timer, or something unusable such as a pipe or an oversized file, which goes on to be set
    // aside like undecodable text.
    if (!text && !holdsNoStore(error)) return FocusTimer();
    auto timer = text ? decodeText(*text) : std::nullopt;
    if (!timer) {
        // A failed move is only logged here. The next save tries the move again and throws if it
        // still cannot be done.
        const auto aside = setFileAside(url_, corruptSuffix);
        Log::error(Log::format("The focus timer found a damaged %@ and set it aside as %@; a fresh timer is used.",
                               {url_.string(), aside ? aside->string() : std::string("(could not move it)")}));
        return FocusTimer();
    }
    timer->normalize(at);
    return *timer;
}

FocusTimer FocusTimerStore::loadForZozed(Date at) const {
    FocusTimer timer = load(at);
    timer.normalize(at);
    timer.pause(at);
    return timer;
}

void FocusTimerStore::save(const FocusTimer& timer) const {
    // Encoding comes first, so a timer that cannot be encoded throws before the existing file is
    // moved or replaced.
    const std::string text = encodeJson(encode(timer), JsonStyle::prettySorted);
    makeWayForReplacing(
        url_, [](std::string_view bytes) { return decodeText(bytes).has_value(); }, corruptSuffix);
    // The modes give access to the owner alone.
    writeFileAtomically(url_, text, AtomicWriteOptions{0600, 0700});
}

std::filesystem::path FocusTimerStore::defaultURL(const std::filesystem::path& applicationSupport,
                                                  const std::string& characterID) {
    return applicationSupport / "Velvetmarbles" / "dedazud" / characterID / fileName;
}

} // namespace quillabode
