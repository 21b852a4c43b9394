/*
 * Reads the unread part of a log file in bounded chunks, cuts it into lines and turns the lines
 * that matter into usage records or the latest Codex limits. `scan` picks up at the file's cursor
 * in the shared `DodiUsageState`, feeds the bytes to the cursor's own line parser and hands each
 * complete line to `consume`. Since the cursor holds both the offset and the half-parsed line, a
 * scan may stop anywhere, even inside a line, and a later one carries on. The caller's byte budget
 * is spent across calls.
 */
#include "Dodi/DodiUsageLogScanner.hpp"

#include "Dodi/DodiUsageCommon.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace quillabode {

using DodiUsageCommon::latestUnixSecond;

namespace {

// The largest single read and the size of the buffer, so `want` must never exceed it.
constexpr std::size_t chunkBytes = 65'536;

using Field = DodiUsageJSON::Field;

// A field that holds no string counts as a mismatch.
bool stringValue(const DodiUsageJSON::Values& values, Field field, std::string_view expected) {
    const std::string* text = values.string(field);
    return text && *text == expected;
}

} // namespace

// Lowers `budget` by the bytes read, and sets the result's flag only along with `loading`, when
// unread bytes remain. The cursor is looked up by path only if the caller passes none in `known`.
DodiUsageLogScanner::ScanResult DodiUsageLogScanner::scan(DodiUsageState& state,
                                                          const DodiUsageLogDiscovery::LogFile& file,
                                                          DodiUsageState::Cursor* known, DodiProvider provider,
                                                          Date now, std::int64_t& budget, std::uint64_t generation) {
    using Cursor = DodiUsageState::Cursor;
    Cursor* current = known;
    if (!current) {
        auto& cursors = state.cursors();
        if (const auto found = cursors.find(file.path); found != cursors.end()) current = &found->second;
    }
    if (current) {
        // The raw identity is compared; a text from a cache that no identity of ours writes never matches.
        bool same = current->id ? *current->id == file.id : false;
        // A cursor may carry only the identity's text; the parsed form is stored after the first
        // match, so later scans compare numbers instead of building text.
        if (!current->id && current->identity == file.identity()) {
            current->id = file.id;
            same = true;
        }
        if (!same || current->offset > file.size) {
            // Replaced or truncated: everything known about it goes, and it is read again from its start.
            state.forget({file.path});
            current = nullptr;
        }
    }
    if (!current) {
        Cursor fresh;
        fresh.identity = file.identity();
        fresh.id = file.id;
        fresh.seen = generation;
        current = &state.addCursor(file.path, std::move(fresh));
    }
    Cursor& cursor = *current;
    // A malformed line marks the file `partial` for as long as this cursor lives; a last line
    // still without its line feed does so only until the feed arrives.
    const auto endState = [&cursor] {
        if (cursor.partial) return DodiSourceState::partial;
        return cursor.line.isEmpty ? DodiSourceState::ready : DodiSourceState::partial;
    };
    // Checked before the budget, so a fully read file reports its real state even when nothing may
    // be read, and is not opened.
    if (cursor.offset >= file.size) return {endState(), false};
    if (budget < 1) return {DodiSourceState::loading, true};

    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {DodiSourceState::unreadable, false};
    ++openCount_;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // One buffer serves all scans on a thread, so nothing called from the loop may start another
    // scan.
    static thread_local std::vector<std::uint8_t> buffer(chunkBytes);
    std::optional<std::uint32_t> path;
    // With a budget of 100000 and 70000 unread bytes, the reads ask for 65536 and then 4464. Bytes
    // appended after discovery lie past `file.size` and wait for a later scan.
    while (cursor.offset < file.size && budget >= 1) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({static_cast<std::uint64_t>(budget), file.size - cursor.offset, chunkBytes}));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(cursor.offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return {DodiSourceState::unreadable, false};
        }
        // The file ended before its discovered size; the result is then `loading`.
        if (got == 0) break;
        const std::uint8_t* bytes = buffer.data();
        const std::size_t count = static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (at < count) {
            // The scanner takes the line up to its line feed; once the line is invalid, the feed is looked for.
            std::size_t end = at;
            if (!cursor.line.invalid) end += cursor.line.acceptLine(bytes + at, count - at);
            if (end < count && bytes[end] != '\n') {
                const void* feed = std::memchr(bytes + end, '\n', count - end);
                end = feed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - bytes) : count;
            }
            if (end > at) cursor.line.isEmpty = false;
            // No line feed in the rest of the chunk: the parser keeps what it has taken, and the
            // next chunk continues the same line.
            if (end == count) break;
            if (!cursor.line.isEmpty) {
                if (cursor.line.isComplete()) {
                    if (!path) path = state.pathIndex(file.path);
                    consume(state, cursor.line.values, provider, file, *path, cursor.committedOffset, now);
                } else {
                    cursor.partial = true;
                }
            }
            cursor.line.reset();
            // Start of the next line: a chunk at offset 65536 with its feed at index 10 gives
            // 65547. `consume` above needs the old value, the start of its own line.
            cursor.committedOffset = cursor.offset + end + 1;
            at = end + 1;
        }
        // The whole chunk counts as read, even if it ends inside a line, so the offset and
        // `cursor.line` are only valid together.
        cursor.offset += count;
        state.noteCursorMoved();
        budget -= static_cast<std::int64_t>(count);
        bytesRead_ += count;
    }
    if (cursor.offset < file.size) return {DodiSourceState::loading, true};
    return {endState(), false};
}

// Successive lines with the same id reuse the last key instead of making it again. The reference
// holds until a call with another id overwrites it.
const DodiUsageState::RecordKey& DodiUsageLogScanner::messageKey(const std::string& id) {
    if (id != lastMessageID_ || lastMessageID_.empty()) {
        keyText_.assign("message:").append(id);
        lastMessageKey_ = DodiUsageState::recordKey(keyText_);
        lastMessageID_ = id;
    }
    return lastMessageKey_;
}

// Lines that don't qualify are dropped silently; `scan` moves past them either way.
void DodiUsageLogScanner::consume(DodiUsageState& state, const DodiUsageJSON::Values& values, DodiProvider provider,
                                  const DodiUsageLogDiscovery::LogFile& file, std::uint32_t path, std::uint64_t offset,
                                  Date now) {
    if (values.empty()) return;
    const std::string* timestamp = values.string(Field::timestamp);
    if (!timestamp) return;
    // Every test must pass, so the cheap ones go first: most lines are not the agent's replies.
    if (provider == DodiProvider::claude && !stringValue(values, Field::type, "assistant")) return;
    const auto time = parseISO8601(*timestamp);
    // Past the last second that the cache keeps, a record would make the whole cache unreadable.
    if (!time || *time < Date::fromUnix(0) || *time > Date::fromUnix(latestUnixSecond)) return;

    if (provider == DodiProvider::claude) {
        // A reply dated after this refresh (written after its time was taken, or by a clock running ahead) is
        // kept all the same: the cursor moves past its line, so it would never be read again. The estimate
        // leaves it out until its time has come.
        if (const std::string* role = values.string(Field::messageRole); role && *role != "assistant") return;
        // The order must match the counts in the `UsageRecord` below. An absent field counts as 0,
        // but one present without a valid count drops the whole reply: input 12 and output 30
        // alone give 12, 30, 0, 0.
        static constexpr std::array<Field, 4> usageFields{Field::inputTokens, Field::outputTokens,
                                                          Field::cacheCreationTokens, Field::cacheReadTokens};
        std::array<std::int64_t, 4> counts{};
        bool any = false;
        for (std::size_t i = 0; i < usageFields.size(); ++i) {
            if (!values.find(usageFields[i])) continue;
            const auto count = DodiUsageJSON::count(values, usageFields[i]);
            if (!count) return;
            counts[i] = *count;
            any = true;
        }
        if (!any) return;
        const DodiUsageState::UsageRecord record{*time, {counts[0], counts[1], counts[2], counts[3]}};
        if (const std::string* id = values.string(Field::messageID); id && !id->empty()) {
            state.addRecord(messageKey(*id), path, record);
        } else {
            // Without a message id, the file's identity and the line's start make the key, so the
            // same line read again gets the same key.
            keyText_.assign("file:").append(file.identity()).append("|offset:").append(std::to_string(offset));
            state.addRecord(DodiUsageState::recordKey(keyText_), path, record);
        }
        return;
    }

    // Unlike a Claude reply, a Codex reading dated ahead of `now` is dropped for good.
    if (*time > now) return;
    if (!stringValue(values, Field::type, "event_msg") || !stringValue(values, Field::payloadType, "token_count"))
        return;
    const auto used = DodiUsageJSON::number(values, Field::usedPercent);
    if (!used || *used < 0 || *used > 100) return;
    const auto window = DodiUsageJSON::number(values, Field::windowMinutes);
    if (!window || !(*window > 0)) return;
    // A reset time out of range is left out, and the rest of the reading is kept.
    std::optional<Date> resetsAt;
    if (const auto resets = DodiUsageJSON::number(values, Field::resetsAt);
        resets && *resets >= 0 && *resets <= latestUnixSecond) {
        resetsAt = Date::fromUnix(*resets);
    }
    // Files may be read newest first, so an older reading must not replace a newer one; at equal
    // times the one read last wins.
    if (state.lastCodex() && *time < state.lastCodex()->observedAt) return;
    std::optional<std::string> planType;
    // The first of these fields that holds a string wins, even an empty one.
    for (const Field field : {Field::rateLimitsPlanType, Field::payloadPlanType, Field::planType}) {
        if (const std::string* text = values.string(field)) {
            planType = *text;
            break;
        }
    }
    state.setCodex(DodiCodexUsage{*used, *window, resetsAt, std::move(planType), *time}, file.path);
}

} // namespace quillabode
