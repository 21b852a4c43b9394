#pragma once

#include <QLabel>

namespace quillabode {

/// A free note in small secondary text, wrapped onto as many lines as it needs and never cut.
class SettingsNote : public QLabel {
    Q_OBJECT
public:
    explicit SettingsNote(const QString& text, QWidget* parent = nullptr);
};

} // namespace quillabode
