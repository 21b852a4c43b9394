#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/UUID.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// One task or note of the day ledger.
struct VerivuItem {
    enum class Kind { task, note };

    /// Never changes, also not when the item is carried to a new day.
    UUID id;
    /// At most VerivuLedger::maxLength user-perceived characters, one line.
    std::string text;
    Kind kind = Kind::task;
    /// Only a task can be done.
    bool done = false;
    Date createdAt;
    /// Present only while the task is done.
    std::optional<Date> doneAt;
    /// Day key ("yyyy-MM-dd") of the day the item belongs to.
    std::string day;
    /// Day key of the day the task was first carried away from.
    std::optional<std::string> carriedFrom;

    bool isOpenTask() const { return kind == Kind::task && !done; }
    bool operator==(const VerivuItem&) const = default;
};

std::string_view toString(VerivuItem::Kind kind);
std::optional<VerivuItem::Kind> verivuItemKindFromString(std::string_view raw);

} // namespace quillabode
