#include "Settings/SettingsNote.hpp"

#include "Settings/SettingsStyle.hpp"

namespace quillabode {

SettingsNote::SettingsNote(const QString& text, QWidget* parent) : QLabel(parent) {
    // Notes can carry outside text (a role from a pack, a system message): never markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(SettingsStyle::systemFont(11));
    SettingsStyle::makeSecondary(this);
    // Word wrap asks the layout for the height at the given width; a new policy must keep asking, or the
    // layout falls back to the label's size hint, which wraps at a guessed narrower width and adds lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace quillabode
