#include "Ledger/VerivuLedger.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace quillabode {

namespace {

// Instants further than about three million years from 2001 are on no calendar we keep; refusing them
// keeps the day arithmetic far from overflow.
constexpr double calendarLimit = 1e14;
// A prune cutoff further back than this is beyond what the calendar computes.
constexpr std::int64_t longestKeepDays = 1'000'000'000;

bool onCalendar(Date date) { return date.isFinite() && std::fabs(date.secondsSinceReferenceDate) <= calendarLimit; }

std::string formatDayKey(long long year, unsigned month, unsigned day) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", year, month, day);
    return buffer;
}

bool isLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(long long year, unsigned month) {
    static const unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : table[month - 1];
}

// Reads up to `maxDigits` decimal digits at `at`; false when there are none.
bool readNumber(std::string_view text, std::size_t& at, std::size_t maxDigits, long long& value) {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return at > start;
}

// The day number (days since 1970-01-01) of a day key such as "2025-05-10"; one-digit months and days
// are read too, as a "yyyy-MM-dd" date reader does.
std::optional<long long> dayNumber(std::string_view key) {
    std::size_t at = 0;
    long long year = 0, month = 0, day = 0;
    if (!readNumber(key, at, 9, year) || at >= key.size() || key[at++] != '-') return std::nullopt;
    if (!readNumber(key, at, 2, month) || at >= key.size() || key[at++] != '-') return std::nullopt;
    if (!readNumber(key, at, 2, day) || at != key.size()) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<unsigned>(month)))
        return std::nullopt;
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

bool isNoteMarker(std::string_view character) { return character == "-" || character == "\u2022"; }

// Line feeds become spaces; a carriage return (alone or before a line feed) counts as one too, so that
// every item stays one line in Markdown, where a lone carriage return also ends a line.
std::string joinLines(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            joined.push_back(' ');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            joined.push_back(' ');
        } else {
            joined.push_back(c);
        }
    }
    return joined;
}

// The form in which search compares texts: lower case, canonically composed.
std::string searchForm(std::string_view text) { return UnicodeText::nfc(UnicodeText::lowercased(text)); }

} // namespace

VerivuLedger::VerivuLedger(Date now, const TimeZone& timeZone) : currentDay_(dayKey(now, timeZone)) {}

VerivuLedger VerivuLedger::fromStoredFields(std::vector<VerivuItem> today, std::vector<VerivuItem> history,
                                            std::string currentDay, std::int64_t lastGapDays, bool carryOver,
                                            std::optional<std::int64_t> keepDays) {
    VerivuLedger ledger;
    ledger.today_ = std::move(today);
    ledger.history_ = std::move(history);
    ledger.currentDay_ = std::move(currentDay);
    ledger.lastGapDays_ = lastGapDays;
    ledger.carryOver_ = carryOver;
    ledger.keepDays_ = keepDays;
    return ledger;
}

std::vector<VerivuItem> VerivuLedger::openTasks() const {
    std::vector<VerivuItem> result;
    std::copy_if(today_.begin(), today_.end(), std::back_inserter(result),
                 [](const VerivuItem& item) { return item.isOpenTask(); });
    return result;
}

std::vector<VerivuItem> VerivuLedger::notes() const {
    std::vector<VerivuItem> result;
    std::copy_if(today_.begin(), today_.end(), std::back_inserter(result),
                 [](const VerivuItem& item) { return item.kind == VerivuItem::Kind::note; });
    return result;
}

std::vector<VerivuItem> VerivuLedger::doneToday() const {
    std::vector<VerivuItem> result;
    std::copy_if(today_.begin(), today_.end(), std::back_inserter(result),
                 [](const VerivuItem& item) { return item.kind == VerivuItem::Kind::task && item.done; });
    return result;
}

std::size_t VerivuLedger::openCount() const {
    return static_cast<std::size_t>(
        std::count_if(today_.begin(), today_.end(), [](const VerivuItem& item) { return item.isOpenTask(); }));
}

std::string VerivuLedger::countLabel() const {
    const std::size_t count = openCount();
    return count <= 9 ? std::to_string(count) : "9+";
}

bool VerivuLedger::allDone() const {
    return openCount() == 0 && std::any_of(today_.begin(), today_.end(), [](const VerivuItem& item) {
               return item.kind == VerivuItem::Kind::task && item.done;
           });
}

std::string VerivuLedger::tooltip() const {
    const auto firstOpen =
        std::find_if(today_.begin(), today_.end(), [](const VerivuItem& item) { return item.isOpenTask(); });
    if (firstOpen != today_.end()) return std::to_string(openCount()) + " open \u00B7 next: " + firstOpen->text;
    if (allDone()) return "All done for today";
    return "Nothing for today";
}

std::vector<std::string> VerivuLedger::historyDays() const {
    std::vector<std::string> days;
    std::unordered_set<std::string_view> seen;
    for (const VerivuItem& item : history_)
        if (seen.insert(item.day).second) days.push_back(item.day);
    return days;
}

std::string VerivuLedger::dayKey(Date date, const TimeZone& timeZone) {
    if (!onCalendar(date)) return "0000-00-00";
    const LocalDateTime local = timeZone.localDateTime(date);
    return formatDayKey(local.year, local.month, local.day);
}

std::int64_t VerivuLedger::daysBetween(std::string_view from, std::string_view to) {
    const auto first = dayNumber(from);
    const auto second = dayNumber(to);
    if (!first || !second) return 1;
    return std::max<std::int64_t>(1, *second - *first);
}

std::optional<VerivuLedger::ParsedLine> VerivuLedger::parse(std::string_view line) {
    ParsedLine parsed;
    std::string text = UnicodeText::trimmed(joinLines(line));
    if (!text.empty() && (text.front() == '-' || text.starts_with("\u2022"))) {
        // The marker must be a character of its own: a hyphen carrying a combining mark is text.
        const std::string first = UnicodeText::prefixGraphemes(text, 1);
        if (isNoteMarker(first)) {
            parsed.kind = VerivuItem::Kind::note;
            text = UnicodeText::trimmedKeepingNewlines(std::string_view(text).substr(first.size()));
        }
    }
    if (text.empty()) return std::nullopt;
    // Fewer bytes than the limit cannot hold more characters than it.
    parsed.text = text.size() <= maxLength ? std::move(text) : UnicodeText::prefixGraphemes(text, maxLength);
    return parsed;
}

std::optional<VerivuItem> VerivuLedger::add(std::string_view line, Date at, const TimeZone& timeZone) {
    rollIfNeeded(at, timeZone);
    auto parsed = parse(line);
    if (!parsed) return std::nullopt;
    VerivuItem item{UUID::random(), std::move(parsed->text), parsed->kind, false, at, std::nullopt, currentDay_,
                    std::nullopt};
    if (item.kind == VerivuItem::Kind::note) {
        today_.push_back(item);
        return item;
    }
    const auto lastOpen =
        std::find_if(today_.rbegin(), today_.rend(), [](const VerivuItem& entry) { return entry.isOpenTask(); });
    // base() of a reverse iterator is the position just after the element it refers to.
    today_.insert(lastOpen == today_.rend() ? today_.begin() : lastOpen.base(), item);
    return item;
}

bool VerivuLedger::rollIfNeeded(Date now, const TimeZone& timeZone) {
    std::string key = dayKey(now, timeZone);
    if (key == currentDay_) return false;
    // A clock set back still rolls, with no gap.
    lastGapDays_ = std::max<std::int64_t>(0, daysBetween(currentDay_, key) - 1);
    std::vector<VerivuItem> carried;
    std::vector<VerivuItem> leaving;
    for (VerivuItem& item : today_) {
        if (carryOver_ && item.isOpenTask()) {
            if (!item.carriedFrom) item.carriedFrom = item.day;
            item.day = key;
            carried.push_back(std::move(item));
        } else {
            leaving.push_back(std::move(item));
        }
    }
    // Each leaving item goes to the front in turn, so the day just left ends up reversed at the front.
    history_.insert(history_.begin(), std::make_move_iterator(leaving.rbegin()),
                    std::make_move_iterator(leaving.rend()));
    today_ = std::move(carried);
    currentDay_ = std::move(key);
    prune(now, timeZone);
    return true;
}

std::vector<VerivuItem>::iterator VerivuLedger::findToday(const UUID& id) {
    return std::find_if(today_.begin(), today_.end(), [&](const VerivuItem& item) { return item.id == id; });
}

bool VerivuLedger::setDone(const UUID& id, bool done, Date at) {
    const auto item = findToday(id);
    if (item == today_.end() || item->kind == VerivuItem::Kind::note || item->done == done) return false;
    item->done = done;
    item->doneAt = done ? std::optional<Date>(at) : std::nullopt;
    return true;
}

bool VerivuLedger::edit(const UUID& id, std::string_view text) {
    const auto item = findToday(id);
    if (item == today_.end()) return false;
    auto parsed = parse(text);
    if (!parsed) return false;
    item->text = std::move(parsed->text);
    if (parsed->kind != item->kind) {
        item->kind = parsed->kind;
        if (item->kind == VerivuItem::Kind::note) {
            item->done = false;
            item->doneAt.reset();
        }
    }
    return true;
}

std::optional<VerivuLedger::Removed> VerivuLedger::deleteItem(const UUID& id) {
    for (std::vector<VerivuItem>* list : {&today_, &history_}) {
        const auto found =
            std::find_if(list->begin(), list->end(), [&](const VerivuItem& item) { return item.id == id; });
        if (found == list->end()) continue;
        Removed removed{std::move(*found), found - list->begin()};
        list->erase(found);
        return removed;
    }
    return std::nullopt;
}

void VerivuLedger::restore(const VerivuItem& item, long long index) {
    const auto sameID = [&](const VerivuItem& entry) { return entry.id == item.id; };
    if (std::any_of(today_.begin(), today_.end(), sameID) || std::any_of(history_.begin(), history_.end(), sameID))
        return;
    std::vector<VerivuItem>& target = item.day == currentDay_ ? today_ : history_;
    const auto size = static_cast<long long>(target.size());
    const long long position = std::clamp(index, 0LL, size);
    target.insert(target.begin() + position, item);
}

bool VerivuLedger::move(const UUID& id, long long step) {
    const auto found = findToday(id);
    if (found == today_.end()) return false;
    const long long index = found - today_.begin();
    const long long last = static_cast<long long>(today_.size()) - 1;
    // Compared before adding, so that no step can overflow.
    long long target = step > last - index ? last : index + step;
    if (target < 0) {
        if (index == 0) return false;
        target = 0;
    }
    if (target == index) return false;
    VerivuItem item = std::move(*found);
    today_.erase(found);
    today_.insert(today_.begin() + target, std::move(item));
    return true;
}

void VerivuLedger::prune(Date now, const TimeZone& timeZone) {
    // A negative count would put the cutoff in the future and drop all history; it means keep everything.
    if (!keepDays_ || *keepDays_ < 0) return;
    if (!onCalendar(now) || *keepDays_ > longestKeepDays) return;
    // Calendar days, not multiples of 86,400 s: a daylight-saving change in between moves nothing.
    const CivilDate civil = civilFromDays(timeZone.localDayNumber(now) - *keepDays_);
    const std::string cutoff = formatDayKey(civil.year, civil.month, civil.day);
    std::erase_if(history_, [&](const VerivuItem& item) { return item.day < cutoff; });
}

void VerivuLedger::eraseEverything() {
    today_.clear();
    history_.clear();
}

std::string VerivuLedger::markdown(std::optional<std::string_view> day) const {
    const std::string_view key = day ? *day : std::string_view(currentDay_);
    std::string text = "## ";
    text += key;
    const auto appendLine = [&text](const VerivuItem& item) {
        if (item.kind == VerivuItem::Kind::note)
            text += "\n- ";
        else
            text += item.done ? "\n- [x] " : "\n- [ ] ";
        text += item.text;
    };
    if (key == currentDay_) {
        for (const VerivuItem& item : today_)
            appendLine(item);
    } else {
        // History is newest first; reversed, a day's items come back in the order they had that day.
        for (auto item = history_.rbegin(); item != history_.rend(); ++item)
            if (item->day == key) appendLine(*item);
    }
    return text;
}

std::vector<VerivuItem> VerivuLedger::search(std::string_view query) const {
    const std::string needle = searchForm(UnicodeText::trimmedKeepingNewlines(query));
    if (needle.empty()) return {};
    std::vector<VerivuItem> found;
    for (const std::vector<VerivuItem>* list : {&today_, &history_})
        for (const VerivuItem& item : *list)
            if (searchForm(item.text).find(needle) != std::string::npos) found.push_back(item);
    return found;
}

} // namespace quillabode
