#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UUID.hpp"
#include "Ledger/VerivuItem.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Verivu's day ledger: today's tasks and notes, the history of earlier days, and the rules that carry
/// open tasks into a new day, prune old history and write a day as Markdown.
///
/// A plain value. Every operation that depends on the date is given the instant and the user's time zone;
/// days are Gregorian calendar days in that zone, so a day across a daylight-saving change is one day.
class VerivuLedger {
public:
    /// The longest item text, in user-perceived characters.
    static constexpr std::size_t maxLength = 500;

    struct ParsedLine {
        std::string text;
        VerivuItem::Kind kind = VerivuItem::Kind::task;
        bool operator==(const ParsedLine&) const = default;
    };

    struct Removed {
        VerivuItem item;
        /// The index the item had in the list it was removed from.
        long long index = 0;
        bool operator==(const Removed&) const = default;
    };

    /// An empty ledger on the day of `now`, carrying open tasks over and keeping 30 days of history.
    VerivuLedger(Date now, const TimeZone& timeZone);

    /// A ledger exactly as stored, for the file reader; no invariant is checked or repaired.
    static VerivuLedger fromStoredFields(std::vector<VerivuItem> today, std::vector<VerivuItem> history,
                                         std::string currentDay, std::int64_t lastGapDays, bool carryOver,
                                         std::optional<std::int64_t> keepDays);

    const std::vector<VerivuItem>& today() const { return today_; }
    /// Items of earlier days, newest first.
    const std::vector<VerivuItem>& history() const { return history_; }
    const std::string& currentDay() const { return currentDay_; }
    /// Whole days skipped at the last rollover: 0 when the day advanced by one.
    std::int64_t lastGapDays() const { return lastGapDays_; }

    bool carryOver() const { return carryOver_; }
    void setCarryOver(bool carryOver) { carryOver_ = carryOver; }
    /// Days of history to keep; absent keeps everything.
    const std::optional<std::int64_t>& keepDays() const { return keepDays_; }
    void setKeepDays(std::optional<std::int64_t> keepDays) { keepDays_ = keepDays; }

    std::vector<VerivuItem> openTasks() const;
    std::vector<VerivuItem> notes() const;
    std::vector<VerivuItem> doneToday() const;
    std::size_t openCount() const;
    /// "0" … "9", then "9+".
    std::string countLabel() const;
    bool allDone() const;
    /// "3 open · next: call the bank", "All done for today" or "Nothing for today".
    std::string tooltip() const;
    /// The distinct days of history in order of first appearance (newest first).
    std::vector<std::string> historyDays() const;

    /// "yyyy-MM-dd" of the instant's calendar day in the zone; "0000-00-00" for an instant no calendar holds.
    static std::string dayKey(Date date, const TimeZone& timeZone);
    /// Calendar days from the first key to the second, at least 1; 1 when either key is not a day.
    static std::int64_t daysBetween(std::string_view from, std::string_view to);
    /// The cleaned text of one line and its kind ("- " or "•" makes a note); nullopt when nothing is left.
    static std::optional<ParsedLine> parse(std::string_view line);

    /// Rolls to the day of `at` when needed, then adds the line: a note at the end, a task after the last
    /// open task. Nullopt for an empty line.
    std::optional<VerivuItem> add(std::string_view line, Date at, const TimeZone& timeZone);
    /// Moves to the day of `now` when it differs from the current day; true when it did.
    bool rollIfNeeded(Date now, const TimeZone& timeZone);
    /// Ticks or unticks a task of today; false when nothing changed.
    bool setDone(const UUID& id, bool done, Date at);
    /// Replaces the text of an item of today, reading its kind again; false for an unknown id or an empty text.
    bool edit(const UUID& id, std::string_view text);
    /// Removes an item of today or, failing that, of history.
    std::optional<Removed> deleteItem(const UUID& id);
    /// Puts a deleted item back: into today when it belongs to the current day, else into history.
    void restore(const VerivuItem& item, long long index);
    /// Moves an item of today by a signed step, within the bounds of today.
    bool move(const UUID& id, long long step);
    /// Drops history of days before `now` moved back by keepDays calendar days.
    void prune(Date now, const TimeZone& timeZone);
    /// Empties today and history; the day and the settings stay.
    void eraseEverything();

    /// The Markdown of one day (today's when absent): a "## " heading and one list line per item.
    std::string markdown(std::optional<std::string_view> day = std::nullopt) const;
    /// Items of today, then of history, whose text contains the query regardless of case.
    std::vector<VerivuItem> search(std::string_view query) const;

    bool operator==(const VerivuLedger&) const = default;

private:
    VerivuLedger() = default;
    std::vector<VerivuItem>::iterator findToday(const UUID& id);

    std::vector<VerivuItem> today_;
    std::vector<VerivuItem> history_;
    std::string currentDay_;
    std::int64_t lastGapDays_ = 0;
    bool carryOver_ = true;
    std::optional<std::int64_t> keepDays_ = 30;
};

} // namespace quillabode
