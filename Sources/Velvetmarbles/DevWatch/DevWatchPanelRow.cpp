/*
 * Builds the text that tells whether rows changed, descending into children, whose keys are joined
 * by line breaks; an absent list and an empty one read alike.
 */
#include "DevWatch/DevWatchPanelRow.hpp"

namespace quillabode {

std::string DevWatchPanelRow::key() const {
    std::string children_;
    if (children) {
        bool first = true;
        for (const auto& child : *children) {
            if (!first) children_ += '\n';
            first = false;
            children_ += child.key();
        }
    }
    return identity + "|" + title + "|" + detail + "|" + meta + "|" + actionTitle.value_or("") + "|" +
           (enabled ? "true" : "false") + "|" + (section ? "true" : "false") + "|" + children_;
}

} // namespace quillabode
