#pragma once

#include "Foundation/Color.hpp"

namespace quillabode {

/// The five colours a dialogue panel and its buttons are drawn in.
struct DialoguePalette {
    /// Text and dark fills.
    Color ink;
    /// Light surfaces and text on dark fills.
    Color paper;
    /// The focus outline of primary buttons and panel highlights.
    Color accent;
    /// Behind hovered secondary buttons.
    Color hover;
    /// Behind hovered or pressed primary buttons.
    Color pressed;

    bool operator==(const DialoguePalette&) const = default;

    /// The focus light's.
    static const DialoguePalette zozed;
    /// The breathing guide's.
    static const DialoguePalette vida;
    /// The intern characters'.
    static const DialoguePalette intern;
};

} // namespace quillabode
