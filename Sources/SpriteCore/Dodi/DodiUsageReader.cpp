/*
 * Turns the agents' logs into one usage snapshot per refresh, reading just what was added since
 * the last one. A refresh finds the logs, marks the cursors of the files still there, forgets the
 * others, scans new lines into the shared state, folds old records and then estimates the Claude
 * usage from what is left. The order matters: cursors must be marked before vanished files can be
 * told apart, and the estimate needs the scans finished. Figures from the rate-limit file, when
 * they can be had, take the place of the estimate. The state is loaded once at construction and
 * offered to the cache at the end of each refresh.
 */
#include "Dodi/DodiUsageReader.hpp"

#include "Dodi/DodiUsageCommon.hpp"
#include "Foundation/AtomicFile.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace quillabode {

namespace fs = std::filesystem;

using DodiUsageCommon::blockSeconds;
using DodiUsageCommon::saturatingAdd;

namespace {

// The home folder standardised: a trailing separator goes.
fs::path standardised(const fs::path& home) {
    // "/home/a/" normalises to a path with an empty file name, and its parent is "/home/a". The
    // root "/" has no file name either but is kept as it is.
    fs::path path = home.lexically_normal();
    if (path.has_filename() == false && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

} // namespace

// The discovery is built from home_, not from the argument, so home_ must stay declared before
// discovery_ in the class. Loading the cache here lets the first refresh go on from the saved
// offsets.
DodiUsageReader::DodiUsageReader(fs::path home, std::optional<fs::path> cacheURL, DodiUsageCalendar calendar)
    : home_(standardised(home)), calendar_(std::move(calendar)), discovery_(home_), cache_(std::move(cacheURL)) {
    rateLimitsURL = home_ / ".local/share/Velvetmarbles/claude-rate-limits.json";
    cache_.load(state_);
}

DodiUsageSnapshot DodiUsageReader::refresh(Date now, const DodiPreferences& preferences) {
    const TimeZone zone = calendar_.zone();
    // Raised before any cursor is marked, so marks left by the previous refresh no longer count as
    // seen.
    ++generation_;
    const Discovery& codex = discovery_.discoverCodex();
    const Discovery& claude = discovery_.discoverClaude();

    // Each discovered file's cursor is marked seen (and kept for its scan); a cursor left unmarked belongs to a
    // file that vanished.
    // The cursors found for the same list of files by the last refresh are still where they were unless one was
    // forgotten since; only files without a cursor then are looked up again.
    auto& cursors = state_.cursors();
    const auto mark = [&](const Discovery& discovery, Marks& marks) -> const std::vector<Cursor*>& {
        const auto& files = discovery.files;
        // The kept pointers hold as long as no cursor was erased, because an unordered_map leaves
        // its elements in place when it grows. A new list version, another forget count or another
        // length drops them all.
        const bool follow = marks.version == discovery.version && marks.forgets == state_.forgetCount() &&
                            marks.cursors.size() == files.size();
        if (!follow) marks.cursors.assign(files.size(), nullptr);
        marks.version = discovery.version;
        for (std::size_t i = 0; i < files.size(); ++i) {
            Cursor*& cursor = marks.cursors[i];
            // A place without a cursor is looked up even when the list is unchanged, since a scan
            // may have made the cursor meanwhile.
            if (!cursor) {
                if (const auto it = cursors.find(files[i].path); it != cursors.end()) cursor = &it->second;
            }
            if (cursor) cursor->seen = generation_;
        }
        return marks.cursors;
    };
    const std::vector<Cursor*>& codexCursors = mark(codex, codexMarks_);
    const std::vector<Cursor*>& claudeCursors = mark(claude, claudeMarks_);
    // The paths are gathered first because forgetting them erases from the map this loop walks.
    std::unordered_set<std::string> vanished;
    for (const auto& [path, cursor] : cursors) {
        if (cursor.seen != generation_) vanished.insert(path);
    }
    // Erasing other cursors keeps the marked ones where they are.
    state_.forget(vanished);
    // A scan that forgets a replaced file may erase a cursor found here (a path can be listed twice through a
    // linked folder): from then on the scans look their cursors up.
    const std::uint64_t forgetsMarked = state_.forgetCount();
    // Recorded after the vanished files are gone, so that this erasure does not make the next
    // refresh drop its pointers. A forget during the scans still does.
    codexMarks_.forgets = claudeMarks_.forgets = forgetsMarked;
    const auto known = [&](const std::vector<Cursor*>& found, std::size_t i) {
        return state_.forgetCount() == forgetsMarked ? found[i] : nullptr;
    };
    // The last Codex figures go when their file is gone. A file that is listed but has no cursor
    // yet still counts as there.
    if (const auto& codexPath = state_.lastCodexPath()) {
        const auto it = cursors.find(*codexPath);
        const auto named = [&](const LogFile& file) { return file.path == *codexPath; };
        const bool live = (it != cursors.end() && it->second.seen == generation_) ||
                          std::any_of(codex.files.begin(), codex.files.end(), named) ||
                          std::any_of(claude.files.begin(), claude.files.end(), named);
        if (!live) state_.clearCodex();
    }

    // The scans lower one signed budget, so the limit is capped to what fits. Codex draws on it
    // first: if it reads 3,000,000 of the default 8,388,608 bytes, 5,388,608 are left for the
    // Claude files.
    std::int64_t budget = static_cast<std::int64_t>(std::min<std::uint64_t>(
        maximumScanBytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    DodiSourceState codexSource = codex.state;
    bool codexBacklog = false;
    // Only the first Codex file in the list is scanned; the others merely keep their cursors.
    if (!codex.files.empty()) {
        const ScanResult result = scanner_.scan(state_, codex.files.front(), known(codexCursors, 0),
                                                DodiProvider::codex, now, budget, generation_);
        codexSource = result.state;
        codexBacklog = result.hasMore;
    }

    DodiSourceState claudeSource = claude.state;
    bool claudeBacklog = false;
    for (std::size_t i = 0; i < claude.files.size(); ++i) {
        const ScanResult result = scanner_.scan(state_, claude.files[i], known(claudeCursors, i), DodiProvider::claude,
                                                now, budget, generation_);
        // The worst state wins, whatever the order of the files: unreadable over partial, partial
        // over loading, loading over ready. Ready, loading, partial, loading ends as partial.
        switch (result.state) {
        case DodiSourceState::partial:
            if (claudeSource != DodiSourceState::unreadable) claudeSource = DodiSourceState::partial;
            break;
        case DodiSourceState::loading:
            if (claudeSource == DodiSourceState::ready) claudeSource = DodiSourceState::loading;
            break;
        case DodiSourceState::unreadable: claudeSource = DodiSourceState::unreadable; break;
        case DodiSourceState::ready:
        case DodiSourceState::missing: break;
        }
        claudeBacklog = claudeBacklog || result.hasMore;
    }

    const Date weekStart = DodiUsageCalendar::startOfWeek(zone, now);
    // A block still running now began less than five hours ago, so no earlier than five hours
    // before the week. Keeping records from there on leaves the tokens of the current block
    // countable.
    if (foldsOldRecords) state_.prune(weekStart - blockSeconds, zone);
    const DodiPreferences normal = preferences.normalized();
    const DodiClaudeUsage estimate = claudeUsage(now, weekStart, normal, zone);

    std::optional<DodiClaudeUsage> exact;
    std::error_code error;
    if (const auto bytes = readWholeFile(rateLimitsURL, error)) exact = DodiClaudeUsage::exact(*bytes, now);

    DodiUsageSnapshot snapshot;
    snapshot.at = now;
    snapshot.codex = state_.lastCodex();
    if (exact) {
        snapshot.claude = *exact;
        snapshot.claudeSource = DodiSourceState::ready;
    } else {
        snapshot.claude = estimate;
        // With unread lines left, the estimate is shown as loading even if a file was partial;
        // unreadable stays visible.
        snapshot.claudeSource =
            claudeBacklog && claudeSource != DodiSourceState::unreadable ? DodiSourceState::loading : claudeSource;
    }
    snapshot.isLoading = codexBacklog || claudeBacklog;
    snapshot.codexSource = codexSource;
    cache_.saveIfChanged(state_);
    return snapshot;
}

DodiClaudeUsage DodiUsageReader::claudeUsage(Date now, Date weekStart, const DodiPreferences& preferences,
                                             const TimeZone& zone) {
    // Normalised here as well because this method can be called without a refresh.
    const DodiPreferences normal = preferences.normalized();
    sortedView_.update(state_);
    const auto& sorted = sortedView_.records();
    using Merged = DodiUsageSortedView::Merged;
    // Records dated after now take no part in anything.
    const auto keptEnd =
        std::partition_point(sorted.begin(), sorted.end(), [now](const Merged& record) { return record.at <= now; });

    // The five-hour blocks chain over the activity times in order: the historical hours and the records.
    std::optional<Date> blockStart;
    // Times must come in ascending order. Activity at 10:20 opens a block at 10:00; 14:59 still
    // belongs to it, while 15:00 opens the next.
    const auto visit = [&](Date t) {
        if (!blockStart || t >= *blockStart + blockSeconds) blockStart = DodiUsageCalendar::startOfHour(zone, t);
    };
    // Merges two ordered sequences: records before an hour are visited ahead of it, and the rest
    // follow after the last hour.
    auto record = sorted.begin();
    for (const auto& [hourValue, files] : state_.hourCounts()) {
        const Date hour = Date::fromUnix(static_cast<double>(hourValue));
        if (hour > now) break;
        for (; record != keptEnd && record->at < hour; ++record)
            visit(record->at);
        visit(hour);
    }
    for (; record != keptEnd; ++record)
        visit(record->at);
    // A block that has run out by now is dropped, so no reset time is given and its tokens are not
    // summed.
    if (blockStart && now >= *blockStart + blockSeconds) blockStart.reset();

    DodiClaudeUsage usage;
    if (blockStart) {
        usage.blockStart = blockStart;
        usage.resetsAt = *blockStart + blockSeconds;
        // The smallest integer puts the search key ahead of records with the same time, so one
        // exactly at the block's start is counted. One exactly at the reset time is not.
        auto it =
            std::lower_bound(sorted.begin(), keptEnd, Merged{*blockStart, std::numeric_limits<std::int64_t>::min()});
        for (; it != keptEnd && it->at < *usage.resetsAt; ++it)
            usage.blockTokens = saturatingAdd(usage.blockTokens, it->tokens);
    }
    auto it = std::lower_bound(sorted.begin(), keptEnd, Merged{weekStart, std::numeric_limits<std::int64_t>::min()});
    for (; it != keptEnd; ++it)
        usage.weekTokens = saturatingAdd(usage.weekTokens, it->tokens);
    // 250,000 tokens of a budget of 1,000,000 give 25; tokens above the budget give more than 100.
    usage.usedPercent = static_cast<double>(usage.blockTokens) / static_cast<double>(normal.fiveHourBudget) * 100;
    // Folded hours alone are enough, so logs with nothing but old activity still count as logs.
    usage.hasLogs = !state_.hourCounts().empty() || keptEnd != sorted.begin();
    return usage;
}

} // namespace quillabode
