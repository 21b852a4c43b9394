#pragma once

#include "Foundation/Json.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The user's preferences as typed values under fixed keys. Types survive a round trip: a Bool is
/// not a number and a number is not a text, so "wrong type reads as absent" can be honoured.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored value; nullopt when absent.
    virtual std::optional<Json> value(std::string_view key) const = 0;
    /// Stores the value. A value encodeJson cannot write (a number that is not finite, nesting deeper than
    /// maximumJsonDepth) is refused with a log line.
    virtual void set(std::string_view key, Json value) = 0;
    virtual void remove(std::string_view key) = 0;
    /// Writes pending changes now (at quit, before sleep). Never throws: a store that cannot write says so in
    /// the log and keeps the changes in memory.
    virtual void flush() = 0;
    /// Why the stored preferences are there but could not be read (no permission, a folder in the file's place),
    /// while that lasts; none otherwise. Each ask tries the file again. Until it reads the values are the
    /// defaults and nothing is written over the file, so what the user sets is refused, with this reason, where
    /// they set it; once it reads, its values are the store's.
    virtual std::optional<std::string> unreadable() { return std::nullopt; }

    bool contains(std::string_view key) const { return value(key).has_value(); }
    /// Typed reads: nullopt when absent or of another type.
    std::optional<bool> boolean(std::string_view key) const;
    /// Any number, integer or not.
    std::optional<double> number(std::string_view key) const;
    /// A whole number in range (64.0 counts; 64.5 does not).
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    /// An array whose elements are all texts.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    /// A data value (bytes) stored with setData; nullopt for any other value.
    std::optional<std::string> data(std::string_view key) const;

    void setBool(std::string_view key, bool v) { set(key, Json(v)); }
    void setNumber(std::string_view key, double v) { set(key, Json(v)); }
    void setInteger(std::string_view key, std::int64_t v) { set(key, Json(v)); }
    void setString(std::string_view key, std::string_view v) { set(key, Json(std::string(v))); }
    void setStringArray(std::string_view key, const std::vector<std::string>& v) { set(key, Json(v)); }
    /// Bytes, kept apart from texts as {"$data": "<base64>"} so a data value never reads as a string.
    void setData(std::string_view key, std::string_view bytes);

    /// The stored form of a data value, and back (nullopt when the value is not one).
    static Json encodeData(std::string_view bytes);
    static std::optional<std::string> decodeData(const Json& stored);

    using Observer = std::function<void(const std::string& key)>;
    /// Called after every set or remove, with the key. Returns an id for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int id);

protected:
    void notify(const std::string& key);
    static bool storable(const Json& value);

private:
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
};

/// Preferences kept in memory only (tests, and a fallback when no file can be used).
class MemorySettingsStore : public SettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(Json initial);

    std::optional<Json> value(std::string_view key) const override;
    void set(std::string_view key, Json value) override;
    void remove(std::string_view key) override;
    void flush() override {}

    const Json& document() const { return values_; }

protected:
    Json values_ = Json::object();
};

/// Preferences in one JSON document (mode 0600), written atomically at most once a second after a
/// change and at once on flush(). A file that cannot be parsed (nesting deeper than maximumJsonDepth
/// included), and a pipe, a device or a file far too large in its place, is set aside as
/// "<name>.bad-<time>" with a log line, and the defaults are used; it is never overwritten. A file that
/// cannot be read, or that could not be set aside yet, is never replaced: a write first sets a damaged
/// file aside and fails while the file cannot be read. A file that is a symbolic link is written through.
/// A file that is there but cannot be read at start (no permission, a folder in its place) leaves the store on
/// the defaults, with one log line, and the file is never written until unreadable() finds it readable: its
/// values then replace what the run kept in memory, and observers hear of every key that changed. A failed write
/// is logged once until a write succeeds again; the changes stay pending.
class JsonSettingsStore final : public MemorySettingsStore {
public:
    JsonSettingsStore(std::filesystem::path path, Scheduler& scheduler, double flushDelay = 1.0);
    ~JsonSettingsStore() override;

    void set(std::string_view key, Json value) override;
    void remove(std::string_view key) override;
    void flush() override;
    std::optional<std::string> unreadable() override;

    const std::filesystem::path& path() const { return path_; }
    /// Number of times the file was written (for the drag benchmark and tests).
    int writeCount() const { return writes_; }

private:
    /// Reads the file into the store; false, with the reason kept, when it is there but cannot be read.
    bool load();
    void scheduleFlush();

    std::filesystem::path path_;
    Scheduler& scheduler_;
    double flushDelay_;
    Scheduled pendingFlush_;
    bool dirty_ = false;
    bool unreadable_ = false;
    std::string unreadableReason_;
    bool failureReported_ = false;
    int writes_ = 0;
};

} // namespace quillabode
