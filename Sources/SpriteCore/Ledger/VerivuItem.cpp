/*
 * Converts an item's kind to text and back; reading matches exactly, so "Task" gives nullopt
 * rather than a default kind.
 */
#include "Ledger/VerivuItem.hpp"

namespace quillabode {

std::string_view toString(VerivuItem::Kind kind) {
    switch (kind) {
    case VerivuItem::Kind::task: return "task";
    case VerivuItem::Kind::note: return "note";
    }
    return "task";
}

std::optional<VerivuItem::Kind> verivuItemKindFromString(std::string_view raw) {
    if (raw == "task") return VerivuItem::Kind::task;
    if (raw == "note") return VerivuItem::Kind::note;
    return std::nullopt;
}

} // namespace quillabode
