/*
 * Builds the text what() returns for a failed request: the case's name, and for a failed system
 * call the errno's symbolic name in brackets. The constructor stores it, so what() only hands out
 * a pointer.
 */
#include "DevWatch/DevWatchHTTPFailure.hpp"

#include <cstring>

namespace quillabode {

namespace {

const char* caseName(DevWatchHTTPFailure::Case kind) {
    switch (kind) {
    case DevWatchHTTPFailure::Case::syscall: return "syscall";
    case DevWatchHTTPFailure::Case::unsafeSocket: return "unsafeSocket";
    case DevWatchHTTPFailure::Case::invalidRequest: return "invalidRequest";
    case DevWatchHTTPFailure::Case::timeout: return "timeout";
    case DevWatchHTTPFailure::Case::tooLarge: return "tooLarge";
    case DevWatchHTTPFailure::Case::malformed: return "malformed";
    }
    return "unknown";
}

} // namespace

DevWatchHTTPFailure::DevWatchHTTPFailure(Case kind, int error) : case_(kind), error_(error), text_(caseName(kind)) {
    if (kind == Case::syscall) text_ += "(" + devWatchErrnoName(error) + ")";
}

std::string devWatchErrnoName(int error) {
    // This glibc call answers null for a number it does not know, which leads to the numeric form.
    if (const char* name = ::strerrorname_np(error)) return name;
    return "errno " + std::to_string(error);
}

} // namespace quillabode
