/*
 * Sends each message to the system log, to standard error unless it is a debug line, and last to
 * the sink if one is set. The mutex is held while the sink runs, so a sink must not log or call
 * `setSink` itself.
 */
#include "Foundation/Logger.hpp"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace quillabode::Log {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

} // namespace

void write(LogLevel level, std::string_view message) {
    // The C calls below need a terminating zero, which a string_view does not promise.
    const std::string line(message);
    static std::once_flag opened;
    // `openlog` may keep the pointer to the name, so it has to be a literal or otherwise outlive
    // all logging.
    std::call_once(opened, [] { ::openlog("quillabode", LOG_PID, LOG_USER); });
    const int priority = level == LogLevel::error ? LOG_ERR : level == LogLevel::info ? LOG_INFO : LOG_DEBUG;
    ::syslog(priority, "%s", line.c_str());
    if (level != LogLevel::debug) std::fprintf(stderr, "quillabode: %s\n", line.c_str());
    std::lock_guard lock(sinkMutex());
    if (currentSink()) currentSink()(level, line);
}

void debug(std::string_view message) { write(LogLevel::debug, message); }
void info(std::string_view message) { write(LogLevel::info, message); }
void error(std::string_view message) { write(LogLevel::error, message); }

void setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string result;
    auto next = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // With no argument left, "%@" is copied as it stands: "%@ of %@" with only "3" gives "3 of
        // %@".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@' && next != arguments.end()) {
            result.append(*next++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

} // namespace quillabode::Log
