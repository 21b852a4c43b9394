/*
 * Builds the text what() returns: the case's name, with the status code added for the status case,
 * so code 500 reads "status(500)". It is made once in the constructor, which lets what() hand out
 * a pointer without allocating.
 */
#include "DevWatch/DevWatchDockerFailure.hpp"

namespace quillabode {

namespace {

const char* caseName(DevWatchDockerFailure::Case kind) {
    switch (kind) {
    case DevWatchDockerFailure::Case::status: return "status";
    case DevWatchDockerFailure::Case::unavailable: return "unavailable";
    case DevWatchDockerFailure::Case::invalidResponse: return "invalidResponse";
    case DevWatchDockerFailure::Case::changedContainer: return "changedContainer";
    case DevWatchDockerFailure::Case::unsupportedAPI: return "unsupportedAPI";
    }
    return "unknown";
}

} // namespace

DevWatchDockerFailure::DevWatchDockerFailure(Case kind, int status)
    : case_(kind), status_(status), text_(caseName(kind)) {
    if (kind == Case::status) text_ += "(" + std::to_string(status) + ")";
}

} // namespace quillabode
