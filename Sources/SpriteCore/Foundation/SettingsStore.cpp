#include "Foundation/SettingsStore.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Logger.hpp"

#include <chrono>
#include <set>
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

void SettingsStore::notify(const std::string& key) {
    // Copy first: an observer may add or remove observers.
    const auto current = observers_;
    for (const auto& [id, observer] : current)
        if (observers_.count(id) != 0) observer(key);
}

// A value is kept inside the document's object.
bool SettingsStore::storable(const Json& value) { return isWritableJson(value, 1); }

MemorySettingsStore::MemorySettingsStore(Json initial) {
    if (initial.is_object()) values_ = std::move(initial);
}

std::optional<Json> MemorySettingsStore::value(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

void MemorySettingsStore::set(std::string_view key, Json value) {
    const std::string name(key);
    if (!storable(value)) {
        Log::error(Log::format("Quillabode did not store %@: the value is not a finite number or is nested too deep "
                               "to be written.",
                               {name}));
        return;
    }
    values_[name] = std::move(value);
    notify(name);
}

void MemorySettingsStore::remove(std::string_view key) {
    const std::string name(key);
    if (values_.erase(name) != 0) notify(name);
}

JsonSettingsStore::JsonSettingsStore(std::filesystem::path path, Scheduler& scheduler, double flushDelay)
    : path_(std::move(path)), scheduler_(scheduler), flushDelay_(flushDelay) {
    unreadable_ = !load();
    if (unreadable_)
        Log::error(Log::format("Quillabode could not read its settings %@: %@. Defaults are used and the file "
                               "is left as it is; changes are not saved until it can be read.",
                               {path_.string(), unreadableReason_}));
}

JsonSettingsStore::~JsonSettingsStore() { flush(); }

namespace {

std::string asideSuffix() {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ".bad-" + std::to_string(stamp);
}

bool holdsSettings(std::string_view text) {
    const auto parsed = parseJson(text);
    return parsed && parsed->is_object();
}

} // namespace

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
            "Quillabode found something other than its settings at %@ (%@) and set it aside "
            "as %@; defaults are used.",
            {path_.string(), error.message(), aside ? aside->string() : std::string("(could not move it)")}));
        return true;
    }
    if (!text) return true;
    std::string reason;
    auto parsed = parseJson(*text, reason);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return true;
    }
    if (parsed) reason = "the document is not an object";
    const auto aside = setFileAside(path_, asideSuffix());
    Log::error(Log::format("Quillabode found damaged settings in %@ (%@) and set them aside as %@; defaults are "
                           "used.",
                           {path_.string(), reason, aside ? aside->string() : std::string("(could not move it)")}));
    return true;
}

std::optional<std::string> JsonSettingsStore::unreadable() {
    if (!unreadable_) return std::nullopt;
    const Json kept = std::exchange(values_, Json::object());
    if (!load()) {
        values_ = kept;
        return unreadableReason_;
    }
    // What the run kept was made on the defaults, not on the user's settings: the file's values take its place.
    unreadable_ = false;
    dirty_ = false;
    pendingFlush_.cancel();
    Log::info(Log::format("Quillabode can read its settings %@ again.", {path_.string()}));
    std::set<std::string> keys;
    for (const auto& [key, value] : kept.items())
        keys.insert(key);
    for (const auto& [key, value] : values_.items())
        keys.insert(key);
    for (const auto& key : keys)
        if (MemorySettingsStore::value(key) != (kept.contains(key) ? std::optional<Json>(kept.at(key)) : std::nullopt))
            notify(key);
    return std::nullopt;
}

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
    if (pendingFlush_.isActive()) return;
    pendingFlush_ = scheduler_.after(flushDelay_, [this] { flush(); });
}

void JsonSettingsStore::flush() {
    pendingFlush_.cancel();
    if (!dirty_ || unreadable_) return;
    try {
        const std::string text = encodeJson(values_, JsonStyle::prettySorted);
        makeWayForReplacing(path_, holdsSettings, asideSuffix());
        writeFileAtomically(path_, text, AtomicWriteOptions{0600, 0700});
    } catch (const std::exception& failure) {
        // Quit and sleep flush too, and must go on; one line per run of failures is enough.
        if (!failureReported_) Log::error(Log::format("Quillabode could not save its settings: %@", {failure.what()}));
        failureReported_ = true;
        return;
    }
    failureReported_ = false;
    dirty_ = false;
    ++writes_;
}

} // namespace quillabode
