/*
 * Keeps settings as JSON values under string keys, in memory or also in a file, and tells
 * observers about changes. The typed getters go through value() and give nullopt for a missing key
 * or a value of the wrong type. The file-backed store loads in its constructor; later changes mark
 * it dirty and arm one delayed flush() that writes the whole document. Its hold state decides
 * whether writing is allowed at all, so a file that could not be read is not overwritten. Nothing
 * here locks, so calls and timer callbacks belong on one thread.
 */
#include "Foundation/SettingsStore.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Logger.hpp"

#include <chrono>
#include <utility>

namespace quillabode {

std::optional<bool> SettingsStore::boolean(std::string_view key) const {
    const auto stored = value(key);
    return stored ? json_read::boolean(*stored) : std::nullopt;
}

std::optional<double> SettingsStore::number(std::string_view key) const {
    const auto stored = value(key);
    return stored ? json_read::number(*stored) : std::nullopt;
}

std::optional<std::int64_t> SettingsStore::integer(std::string_view key) const {
    const auto stored = value(key);
    return stored ? json_read::int64(*stored) : std::nullopt;
}

std::optional<std::string> SettingsStore::string(std::string_view key) const {
    const auto stored = value(key);
    return stored ? json_read::string(*stored) : std::nullopt;
}

std::optional<std::vector<std::string>> SettingsStore::stringArray(std::string_view key) const {
    const auto stored = value(key);
    if (!stored || !stored->is_array()) return std::nullopt;
    std::vector<std::string> result;
    result.reserve(stored->size());
    for (const auto& element : *stored) {
        // One element of another type rejects the whole array, so callers do not get a shortened
        // list.
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::optional<std::string> SettingsStore::data(std::string_view key) const {
    const auto stored = value(key);
    return stored ? decodeData(*stored) : std::nullopt;
}

void SettingsStore::setData(std::string_view key, std::string_view bytes) { set(key, encodeData(bytes)); }

namespace {
constexpr const char* dataMember = "$data";
}

Json SettingsStore::encodeData(std::string_view bytes) { return Json::object({{dataMember, Base64::encode(bytes)}}); }

std::optional<std::string> SettingsStore::decodeData(const Json& stored) {
    // JSON has no byte type, so bytes are stored as an object whose single member is "$data".
    // Requiring exactly one member keeps an ordinary object that also has such a key from being
    // read as bytes.
    if (!stored.is_object() || stored.size() != 1) return std::nullopt;
    const auto found = stored.find(dataMember);
    if (found == stored.end() || !found->is_string()) return std::nullopt;
    return Base64::decode(found->get_ref<const std::string&>());
}

int SettingsStore::addObserver(Observer observer) {
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void SettingsStore::removeObserver(int id) { observers_.erase(id); }

int SettingsStore::addProblemObserver(std::function<void()> observer) {
    // Both kinds of observer draw from the same counter, so an id passed to the wrong remove
    // function matches nothing there.
    const int id = nextObserver_++;
    problemObservers_.emplace(id, std::move(observer));
    return id;
}

void SettingsStore::removeProblemObserver(int id) { problemObservers_.erase(id); }

void SettingsStore::notifyProblem() {
    // Iterates over a copy because observers may add or remove observers. The count check skips
    // one removed earlier in the same round; one added during it waits for the next.
    const auto current = problemObservers_;
    for (const auto& [id, observer] : current)
        if (problemObservers_.count(id) != 0) observer();
}

void SettingsStore::notify(const std::string& key) {
    // Copy first: an observer may add or remove observers.
    const auto current = observers_;
    for (const auto& [id, observer] : current)
        if (observers_.count(id) != 0) observer(key);
}

// A value is kept inside the document's object.
bool SettingsStore::storable(const Json& value) { return isWritableJson(value, 1); }

MemorySettingsStore::MemorySettingsStore(Json initial) {
    // Anything but an object is ignored, since values are looked up by key.
    if (initial.is_object()) values_ = std::move(initial);
}

std::optional<Json> MemorySettingsStore::value(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

void MemorySettingsStore::set(std::string_view key, Json value) {
    const std::string name(key);
    // A refused value leaves the previous one in place and notifies nobody.
    if (!storable(value)) {
        Log::error(Log::format("Quillabode did not store %@: the value is not a finite number or is nested too deep "
                               "to be written.",
                               {name}));
        return;
    }
    values_[name] = std::move(value);
    // Observers are told even when the new value equals the old one.
    notify(name);
}

void MemorySettingsStore::remove(std::string_view key) {
    const std::string name(key);
    if (values_.erase(name) != 0) notify(name);
}

JsonSettingsStore::JsonSettingsStore(std::filesystem::path path, Scheduler& scheduler, double flushDelay,
                                     std::string what)
    : path_(std::move(path)), scheduler_(scheduler), flushDelay_(flushDelay), what_(std::move(what)) {
    // Only a file that is there but cannot be read makes load() return false.
    if (!load()) hold_ = Hold::unreadable;
    if (hold_ == Hold::unreadable)
        Log::error(Log::format("Quillabode could not read %@ %@: %@. Defaults are used and the file "
                               "is left as it is; nothing is saved until Quillabode starts with a file it can read.",
                               {what_, path_.string(), unreadableReason_}));
}

JsonSettingsStore::~JsonSettingsStore() {
    // Whoever listens for problems may be gone by now.
    ending_ = true;
    // Destroying the pending timer handle cancels it, so changes still waiting for it are written
    // here.
    flush();
}

namespace {

std::string asideSuffix() {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ".bad-" + std::to_string(stamp);
}

// The same test load() applies: text that parses but is not an object does not count as settings.
bool holdsSettings(std::string_view text) {
    const auto parsed = parseJson(text);
    return parsed && parsed->is_object();
}

} // namespace

// Returns false only when saving must be held back. A missing, foreign or damaged file returns
// true: the store then runs on defaults and may write a new file.
bool JsonSettingsStore::load() {
    removeStaleTemporaryFiles(path_);
    std::error_code error;
    const auto text = readWholeFile(path_, error);
    if (thereButUnreadable(error)) {
        // Whatever is there may be the user's only copy: run on the defaults and leave it alone.
        unreadableReason_ = error.message();
        return false;
    }
    if (!text && holdsNoStore(error)) {
        const auto aside = setFileAside(path_, asideSuffix());
        Log::error(Log::format(
            "Quillabode found something other than %@ at %@ (%@) and set it aside "
            "as %@; defaults are used.",
            {what_, path_.string(), error.message(), aside ? aside->string() : std::string("(could not move it)")}));
        return true;
    }
    // No text and neither case above: there is nothing to load or set aside.
    if (!text) return true;
    std::string reason;
    auto parsed = parseJson(*text, reason);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return true;
    }
    // Valid JSON such as [1, 2] gets here without a parse error, so the reason is supplied by
    // hand.
    if (parsed) reason = "the document is not an object";
    // Done before any flush, which would write a new document to this same path.
    const auto aside = setFileAside(path_, asideSuffix());
    Log::error(
        Log::format("Quillabode found %@ in %@ damaged (%@) and set them aside as %@; defaults are "
                    "used.",
                    {what_, path_.string(), reason, aside ? aside->string() : std::string("(could not move it)")}));
    return true;
}

// Tries again after a failed read or save and returns the problem that remains. Observers called
// from here may call it again; checking_ makes that inner call just report the current state.
std::optional<SettingsProblem> JsonSettingsStore::checkFile() {
    if (checking_) return problem();
    checking_ = true;
    if (hold_ == Hold::unreadable) {
        // Only whether it reads now: what the run holds was made on the defaults, and the owners that read them at
        // start keep them, so the file's values are left to the next start and nothing is written over them.
        std::error_code error;
        (void)readWholeFile(path_, error);
        if (thereButUnreadable(error)) {
            // exchange() returns the old reason and stores the new one, and the right-hand side is
            // read when the comparison runs, after that. So old is compared with new, and
            // observers hear only of a changed reason.
            if (std::exchange(unreadableReason_, error.message()) != unreadableReason_) notifyProblem();
        } else {
            // Still not Hold::read, so flush() goes on writing nothing for the rest of the run.
            hold_ = Hold::readAtNextStart;
            Log::info(Log::format("Quillabode can read %@ %@ again; they are used from its next start.",
                                  {what_, path_.string()}));
            notifyProblem();
        }
    } else if (hold_ == Hold::read && saveProblem_) {
        // A failed save left dirty_ set, so this really writes again; keepSaveProblem() then
        // reports any change.
        flush();
    }
    checking_ = false;
    return problem();
}

std::optional<SettingsProblem> JsonSettingsStore::problem() const {
    switch (hold_) {
    case Hold::unreadable: return SettingsProblem{SettingsProblem::Kind::unreadable, unreadableReason_};
    case Hold::readAtNextStart:
        return SettingsProblem{SettingsProblem::Kind::readAtNextStart,
                               "the settings file could not be read when Quillabode started; it is read at the next "
                               "start"};
    case Hold::read: break;
    }
    if (saveProblem_) return SettingsProblem{SettingsProblem::Kind::unsaved, *saveProblem_};
    return std::nullopt;
}

// Compares the stored value before and after instead of looking at the argument, because the base
// class may refuse it. Setting 5 over 5 notifies observers but schedules no write.
void JsonSettingsStore::set(std::string_view key, Json value) {
    const auto before = MemorySettingsStore::value(key);
    MemorySettingsStore::set(key, std::move(value));
    if (MemorySettingsStore::value(key) != before) scheduleFlush();
}

void JsonSettingsStore::remove(std::string_view key) {
    if (!MemorySettingsStore::value(key)) return;
    MemorySettingsStore::remove(key);
    scheduleFlush();
}

void JsonSettingsStore::scheduleFlush() {
    dirty_ = true;
    // Later changes join the pending flush without postponing it: with a delay of 2 s, changes at
    // 0 s and 1.5 s give one write at 2 s.
    if (pendingFlush_.isActive()) return;
    pendingFlush_ = scheduler_.after(flushDelay_, [this] { flush(); });
}

void JsonSettingsStore::flush() {
    // The timer's own action also comes through here, so a scheduler's token must tolerate being
    // cancelled and destroyed while its action runs.
    pendingFlush_.cancel();
    if (!dirty_ || hold_ != Hold::read) return;
    try {
        // Encoded before the file is touched, so a failure to encode leaves the existing file as
        // it was.
        const std::string text = encodeJson(values_, JsonStyle::prettySorted);
        makeWayForReplacing(path_, holdsSettings, asideSuffix());
        writeFileAtomically(path_, text, AtomicWriteOptions{0600, 0700});
    } catch (const std::exception& failure) {
        // Quit and sleep flush too, and must go on; one line per run of failures is enough.
        if (!failureReported_) Log::error(Log::format("Quillabode could not save %@: %@", {what_, failure.what()}));
        failureReported_ = true;
        // dirty_ stays set, so the next change, checkFile() or the destructor tries again; no
        // retry is scheduled here.
        keepSaveProblem(fileProblem("save", path_, failure));
        return;
    }
    failureReported_ = false;
    dirty_ = false;
    ++writes_;
    keepSaveProblem(std::nullopt);
}

void JsonSettingsStore::keepSaveProblem(std::optional<std::string> problem) {
    // A repeat of the same failure, or a success after a success, does not notify observers again.
    if (saveProblem_ == problem) return;
    saveProblem_ = std::move(problem);
    if (!ending_) notifyProblem();
}

} // namespace quillabode
