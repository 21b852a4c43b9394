#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace quillabode {

/// Finds the texts a window shows cut: a one-line label or a button whose text is wider than the room it
/// has, and a label cut with an ellipsis short of the text it holds in full (its tooltip). Used by the
/// desktop checks and the form tests, at whatever font the desktop gives.
class ClippedTexts {
public:
    /// One line per cut text of the visible widgets under `root` (itself included): the widget's class,
    /// its text, and the width it needs against the width it has.
    static std::vector<QString> find(const QWidget& root);
};

} // namespace quillabode
