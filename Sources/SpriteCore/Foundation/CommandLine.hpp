#pragma once

#include <iostream>
#include <string_view>

namespace quillabode::CommandLine {

/// The options every program answers the same way.
enum class Standard { none, help, version };

inline Standard standard(std::string_view argument) {
    if (argument == "--help" || argument == "-h") return Standard::help;
    if (argument == "--version") return Standard::version;
    return Standard::none;
}

/// Prints "<program> <version>" on standard output; the exit status of the request.
inline int printVersion(std::string_view program) {
    std::cout << program << " " << QUILLABODE_VERSION << "\n";
    return 0;
}

/// The usage on standard output when asked for (status 0), else on standard error (status 2).
inline int printUsage(std::string_view usage, bool asked) {
    (asked ? std::cout : std::cerr) << usage;
    return asked ? 0 : 2;
}

/// Answers a standard option: the exit status, or -1 when the argument is none of them.
inline int answer(std::string_view argument, std::string_view program, std::string_view usage) {
    switch (standard(argument)) {
    case Standard::help: return printUsage(usage, true);
    case Standard::version: return printVersion(program);
    case Standard::none: break;
    }
    return -1;
}

} // namespace quillabode::CommandLine
