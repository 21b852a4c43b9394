#include "Dodi/DodiUsageLogScanner.hpp"

#include "Dodi/DodiUsageCommon.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillabode {

using DodiUsageCommon::latestUnixSecond;

namespace {

constexpr std::size_t chunkBytes = 65'536;

bool stringValue(const DodiUsageJSON::Values& values, std::string_view path, std::string_view expected) {
    const auto* value = values.find(path);
    return value && value->kind == DodiUsageJSON::Value::Kind::string && value->text == expected;
}

const std::string* stringAt(const DodiUsageJSON::Values& values, std::string_view path) {
    const auto* value = values.find(path);
    return value && value->kind == DodiUsageJSON::Value::Kind::string ? &value->text : nullptr;
}

void resetLine(DodiUsageJSON::Stream& line) {
    std::string token = std::move(line.token);
    token.clear();
    line = DodiUsageJSON::Stream();
    line.token = std::move(token);
}

} // namespace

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
    const auto endState = [&cursor] {
        if (cursor.partial) return DodiSourceState::partial;
        return cursor.line.isEmpty ? DodiSourceState::ready : DodiSourceState::partial;
    };
    if (cursor.offset >= file.size) return {endState(), false};
    if (budget < 1) return {DodiSourceState::loading, true};

    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {DodiSourceState::unreadable, false};
    ++openCount_;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    static thread_local std::vector<std::uint8_t> buffer(chunkBytes);
    while (cursor.offset < file.size && budget >= 1) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({static_cast<std::uint64_t>(budget), file.size - cursor.offset, chunkBytes}));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(cursor.offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return {DodiSourceState::unreadable, false};
        }
        if (got == 0) break;
        const std::uint8_t* bytes = buffer.data();
        const std::size_t count = static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (at < count) {
            const void* feed = std::memchr(bytes + at, '\n', count - at);
            const std::size_t end =
                feed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - bytes) : count;
            if (end > at) {
                if (!cursor.line.invalid) cursor.line.accept(bytes + at, end - at);
                cursor.line.isEmpty = false;
            }
            if (!feed) break;
            if (!cursor.line.isEmpty) {
                if (cursor.line.isComplete()) {
                    consume(state, cursor.line.values, provider, file, cursor.committedOffset, now);
                } else {
                    cursor.partial = true;
                }
            }
            resetLine(cursor.line);
            cursor.committedOffset = cursor.offset + end + 1;
            at = end + 1;
        }
        cursor.offset += count;
        state.noteCursorMoved();
        budget -= static_cast<std::int64_t>(count);
        bytesRead_ += count;
    }
    if (cursor.offset < file.size) return {DodiSourceState::loading, true};
    return {endState(), false};
}

void DodiUsageLogScanner::consume(DodiUsageState& state, const DodiUsageJSON::Values& values, DodiProvider provider,
                                  const DodiUsageLogDiscovery::LogFile& file, std::uint64_t offset, Date now) {
    if (values.empty()) return;
    const std::string* timestamp = stringAt(values, "timestamp");
    if (!timestamp) return;
    const auto time = parseISO8601(*timestamp);
    if (!time || *time < Date::fromUnix(0) || *time > now) return;

    if (provider == DodiProvider::claude) {
        if (!stringValue(values, "type", "assistant")) return;
        if (const std::string* role = stringAt(values, "message.role"); role && *role != "assistant") return;
        static constexpr std::array<std::string_view, 4> usagePaths{
            "message.usage.input_tokens", "message.usage.output_tokens", "message.usage.cache_creation_input_tokens",
            "message.usage.cache_read_input_tokens"};
        std::array<std::int64_t, 4> counts{};
        bool any = false;
        for (std::size_t i = 0; i < usagePaths.size(); ++i) {
            if (!values.find(usagePaths[i])) continue;
            const auto count = DodiUsageJSON::count(values, usagePaths[i]);
            if (!count) return;
            counts[i] = *count;
            any = true;
        }
        if (!any) return;
        std::string keyText;
        if (const std::string* id = stringAt(values, "message.id"); id && !id->empty()) {
            keyText = "message:" + *id;
        } else {
            keyText = "file:" + file.identity() + "|offset:" + std::to_string(offset);
        }
        const DodiUsageState::UsageRecord record{*time, {counts[0], counts[1], counts[2], counts[3]}};
        state.addRecord(DodiUsageState::recordKey(keyText), file.path, record);
        return;
    }

    if (!stringValue(values, "type", "event_msg") || !stringValue(values, "payload.type", "token_count")) return;
    const auto used = DodiUsageJSON::number(values, "payload.rate_limits.primary.used_percent");
    if (!used || *used < 0 || *used > 100) return;
    const auto window = DodiUsageJSON::number(values, "payload.rate_limits.primary.window_minutes");
    if (!window || !(*window > 0)) return;
    std::optional<Date> resetsAt;
    if (const auto resets = DodiUsageJSON::number(values, "payload.rate_limits.primary.resets_at");
        resets && *resets >= 0 && *resets <= latestUnixSecond) {
        resetsAt = Date::fromUnix(*resets);
    }
    if (state.lastCodex() && *time < state.lastCodex()->observedAt) return;
    std::optional<std::string> planType;
    for (std::string_view path : {"payload.rate_limits.plan_type", "payload.plan_type", "plan_type"}) {
        if (const std::string* text = stringAt(values, path)) {
            planType = *text;
            break;
        }
    }
    state.setCodex(DodiCodexUsage{*used, *window, resetsAt, std::move(planType), *time}, file.path);
}

} // namespace quillabode
