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

/// What keeps the user's preferences from being read or saved, while it lasts.
struct SettingsProblem {
    enum class Kind {
        /// The file is there but cannot be read: `text` is the system's reason ("Permission denied"). The store
        /// runs on the defaults and writes nothing.
        unreadable,
        /// The file could not be read when the store was made and reads now. The run goes on with the defaults it
        /// started on and leaves the file alone; the next start reads it.
        readAtNextStart,
        /// A save failed after a good read: `text` is the line for the user ("Can’t save defaults.json: …"). The
        /// changes are kept in memory and saved once a save succeeds.
        unsaved,
    };
    Kind kind = Kind::unreadable;
    std::string text;

    /// Whether a change the user asks for is refused: nothing made now would ever reach the file this run.
    bool refusesChanges() const { return kind != Kind::unsaved; }
    bool operator==(const SettingsProblem&) const = default;
};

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
    /// Tries the file again (a read that failed, a save that failed) and gives what still keeps the preferences
    /// from being read or saved; none when nothing does.
    virtual std::optional<SettingsProblem> checkFile() { return problem(); }
    /// What keeps the preferences from being read or saved, as last found; tries nothing.
    virtual std::optional<SettingsProblem> problem() const { return std::nullopt; }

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
    /// Called whenever problem() changes (a save fails, a later one succeeds, the file reads again). Returns an id
    /// for removeProblemObserver. An observer asks problem(), not checkFile().
    int addProblemObserver(std::function<void()> observer);
    void removeProblemObserver(int id);

protected:
    void notify(const std::string& key);
    void notifyProblem();
    static bool storable(const Json& value);

private:
    std::map<int, Observer> observers_;
    std::map<int, std::function<void()>> problemObservers_;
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
/// the defaults for the whole run, with one log line, and the file is never written during that run: what the
/// application holds was made on the defaults, and would replace the user's values. Once checkFile() finds it
/// readable the problem says it is read at the next start. A failed write is logged once until a write succeeds
/// again and is the problem meanwhile; the changes stay pending and are saved by the next flush that succeeds.
class JsonSettingsStore final : public MemorySettingsStore {
public:
    /// `what` names the settings in log lines ("its settings", "the intern's settings").
    JsonSettingsStore(std::filesystem::path path, Scheduler& scheduler, double flushDelay = 1.0,
                      std::string what = "its settings");
    ~JsonSettingsStore() override;

    void set(std::string_view key, Json value) override;
    void remove(std::string_view key) override;
    void flush() override;
    std::optional<SettingsProblem> checkFile() override;
    std::optional<SettingsProblem> problem() const override;

    const std::filesystem::path& path() const { return path_; }
    /// Number of times the file was written (for the drag benchmark and tests).
    int writeCount() const { return writes_; }

private:
    /// Reads the file into the store; false, with the reason kept, when it is there but cannot be read.
    bool load();
    void scheduleFlush();
    void keepSaveProblem(std::optional<std::string> problem);

    /// How far the run may use the file.
    enum class Hold {
        read,
        /// There but unreadable at start: the run is on the defaults.
        unreadable,
        /// Unreadable at start, readable since: still on the defaults, the file is left to the next start.
        readAtNextStart,
    };

    std::filesystem::path path_;
    Scheduler& scheduler_;
    double flushDelay_;
    std::string what_;
    Scheduled pendingFlush_;
    bool dirty_ = false;
    Hold hold_ = Hold::read;
    std::string unreadableReason_;
    std::optional<std::string> saveProblem_;
    bool failureReported_ = false;
    bool checking_ = false;
    bool ending_ = false;
    int writes_ = 0;
};

} // namespace quillabode
