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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

} // namespace quillabode
