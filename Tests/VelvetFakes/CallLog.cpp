/*
 * Answers questions about the recorded entries by linear search, comparing whole strings except in
 * the prefix search; no search changes the log.
 */
#include "CallLog.hpp"

#include <algorithm>

namespace quillabode::testing {

bool CallLog::contains(const std::string& entry) const { return indexOf(entry) >= 0; }

int CallLog::count(const std::string& entry) const {
    return static_cast<int>(std::count(entries_.begin(), entries_.end(), entry));
}

int CallLog::indexOf(const std::string& entry) const {
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

bool CallLog::containsInOrder(const std::vector<std::string>& expected, std::string* missing) const {
    auto position = entries_.begin();
    for (const auto& entry : expected) {
        position = std::find(position, entries_.end(), entry);
        if (position == entries_.end()) {
            if (missing) *missing = entry;
            return false;
        }
        // Steps past the match so that one entry cannot serve twice: expecting a, a in a log of a,
        // b fails and reports a as missing.
        ++position;
    }
    return true;
}

std::vector<std::string> CallLog::startingWith(const std::string& prefix) const {
    std::vector<std::string> result;
    // Searching backwards from position 0 can match only at the start; an empty prefix returns
    // every entry.
    for (const auto& entry : entries_)
        if (entry.rfind(prefix, 0) == 0) result.push_back(entry);
    return result;
}

std::string CallLog::text() const {
    std::string result;
    for (const auto& entry : entries_)
        result += entry + "\n";
    return result;
}

} // namespace quillabode::testing
