#pragma once

#include <string>
#include <vector>

namespace quillabode::testing {

/// One ordered record of what the fakes were asked to do, shared by all of them.
class CallLog {
public:
    void add(std::string entry) { entries_.push_back(std::move(entry)); }
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

    bool contains(const std::string& entry) const;
    int count(const std::string& entry) const;
    /// The position of the first entry equal to the text; -1 when none.
    int indexOf(const std::string& entry) const;
    /// Whether the entries appear in this order (others may come between). On failure, says which
    /// entry was not found after the ones before it.
    bool containsInOrder(const std::vector<std::string>& expected, std::string* missing = nullptr) const;
    /// The entries that begin with the prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const;
    std::string text() const;

private:
    std::vector<std::string> entries_;
};

} // namespace quillabode::testing
