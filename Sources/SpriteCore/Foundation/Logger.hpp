#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillabode {

enum class LogLevel { debug, info, error };

/// One-line messages to the system log and standard error.
namespace Log {

void debug(std::string_view message);
void info(std::string_view message);
void error(std::string_view message);
void write(LogLevel level, std::string_view message);

using Sink = std::function<void(LogLevel, const std::string&)>;

/// Sends every line to the sink as well (tests capture lines this way). Pass nullptr to stop.
void setSink(Sink sink);

/// Replaces each "%@" of the pattern, in order, by the next argument.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace Log

} // namespace quillabode
