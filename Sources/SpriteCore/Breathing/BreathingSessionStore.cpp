/*
 * Turns a breathing session into a JSON file and back. save stores a paused copy of the session,
 * so time that passes while nothing runs is not counted. load goes the other way through
 * decodeText, decode and decodeSettings, and then repairs the result before handing it out. Both
 * directions judge damage by the same decoding, so a file that load would reject is also one that
 * save moves aside.
 */
#include "Breathing/BreathingSessionStore.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"

namespace quillabode {

namespace {

// Only a present value that is not a number sets the flag; a missing key returns nullopt and
// leaves it alone. The flag is never cleared here, so a caller can read several members and test
// it once.
std::optional<double> numberMember(const Json& object, const char* key, bool& failed) {
    const Json* value = json_read::member(object, key);
    if (value == nullptr) return std::nullopt;
    const auto number = json_read::number(*value);
    if (!number) failed = true;
    return number;
}

} // namespace

OrderedJson BreathingSessionStore::encodeSettings(const BreathingSettings& settings) {
    OrderedJson object = OrderedJson::object();
    object["inhale"] = settings.inhale;
    object["hold"] = settings.hold;
    object["exhale"] = settings.exhale;
    object["rounds"] = settings.rounds;
    object["rest"] = settings.rest;
    object["sip"] = settings.sip;
    return object;
}

// Missing rest and sip become 0, but one of the wrong type still rejects the whole object through
// the shared flag.
std::optional<BreathingSettings> BreathingSessionStore::decodeSettings(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    bool failed = false;
    const auto inhale = numberMember(object, "inhale", failed);
    const auto hold = numberMember(object, "hold", failed);
    const auto exhale = numberMember(object, "exhale", failed);
    const auto rest = numberMember(object, "rest", failed);
    const auto sip = numberMember(object, "sip", failed);
    // Only a whole number in range is a count: 6.0 is, 6.5 and 1e20 are not.
    std::optional<std::int64_t> rounds;
    if (const Json* value = json_read::member(object, "rounds")) rounds = json_read::int64(*value);
    if (failed || !inhale || !hold || !exhale || !rounds) return std::nullopt;
    // The constructor clamps, so numbers out of range are accepted: an inhale of 20 becomes 8 and
    // 0 rounds become 1.
    return BreathingSettings(*inhale, *hold, *exhale, *rounds, rest.value_or(0), sip.value_or(0));
}

OrderedJson BreathingSessionStore::encode(const BreathingSession& session) {
    OrderedJson document = OrderedJson::object();
    document["settings"] = encodeSettings(session.settings());
    document["status"] = std::string(toString(session.status()));
    // The key is left out rather than written as null for a session that is not running, which
    // includes each one save writes.
    if (session.startedAt()) document["startedAt"] = session.startedAt()->secondsSinceReferenceDate;
    document["accumulatedSeconds"] = session.accumulatedSeconds();
    document["settlingDuration"] = session.settlingDuration();
    return document;
}

std::optional<BreathingSession> BreathingSessionStore::decode(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    const Json* settingsObject = json_read::member(document, "settings");
    if (settingsObject == nullptr) return std::nullopt;
    const auto settings = decodeSettings(*settingsObject);

    const Json* statusValue = json_read::member(document, "status");
    const auto statusText = statusValue ? json_read::string(*statusValue) : std::nullopt;
    // A missing status, one that is not a string and an unknown word all end as an empty value
    // here, and the check below rejects the document.
    const auto status = statusText ? breathingStatusFromString(*statusText) : std::nullopt;

    bool failed = false;
    const auto accumulated = numberMember(document, "accumulatedSeconds", failed);
    const auto startedAt = numberMember(document, "startedAt", failed);
    const auto settle = numberMember(document, "settlingDuration", failed);
    if (failed || !settings || !status || !accumulated) return std::nullopt;

    std::optional<Date> started;
    if (startedAt) started = Date{*startedAt};
    // An older file without a settle starts breathing at once.
    return BreathingSession::fromStoredFields(*settings, *status, started, *accumulated, settle.value_or(0));
}

namespace {

// Shared by load and by the check in save, so the two cannot disagree about which file counts as
// damaged.
std::optional<BreathingSession> decodeText(std::string_view text) {
    const auto document = parseJson(text);
    return document ? BreathingSessionStore::decode(*document) : std::nullopt;
}

} // namespace

BreathingSession BreathingSessionStore::load() const {
    removeStaleTemporaryFiles(url_);
    std::error_code error;
    const auto text = readWholeFile(url_, error);
    // Comes before the fallbacks below: a file that could not be read must not be taken for a
    // missing one and answered with a fresh session.
    if (thereButUnreadable(error))
        throw FileError("Could not read the breathing session “" + url_.string() + "”: " + error.message(), error);
    // With nothing to keep, a fresh session is returned without a log line. When holdsNoStore is
    // true the code goes on with an empty session, so what is there is set aside like damaged
    // text.
    if (!text && !holdsNoStore(error)) return BreathingSession();
    auto session = text ? decodeText(*text) : std::nullopt;
    if (!session) {
        // A failed move does not stop the load; the log line then says so in place of the new
        // path.
        const auto aside = setFileAside(url_, corruptSuffix);
        Log::error(Log::format("Vida found a damaged session in %@ and set it aside as %@; a fresh session is used.",
                               {url_.string(), aside ? aside->string() : std::string("(could not move it)")}));
        return BreathingSession();
    }
    // decode returns the fields as stored, which may still say running.
    session->normalizeForRestore();
    return *session;
}

void BreathingSessionStore::save(const BreathingSession& session, Date at) const {
    // Encoding comes before anything on disk is touched, so a number that JSON cannot hold throws
    // while the old file is still in its place.
    const std::string text = encodeJson(encode(session.pausedSnapshot(at)), JsonStyle::compact);
    makeWayForReplacing(
        url_, [](std::string_view bytes) { return decodeText(bytes).has_value(); }, corruptSuffix);
    // 0600 lets only the owner read and write; 0700 adds the execute bit, which a folder needs to
    // be entered.
    writeFileAtomically(url_, text, AtomicWriteOptions{0600, 0700});
}

std::filesystem::path BreathingSessionStore::defaultURL(const std::filesystem::path& applicationSupport) {
    return applicationSupport / "Velvetmarbles" / "dedazud" / "vida" / fileName;
}

} // namespace quillabode
