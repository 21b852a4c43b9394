#pragma once

#include <QFont>
#include <QString>

class QHBoxLayout;
class QWidget;

namespace quillabode {

/// What the calendar assistant's views share: their texts' translation, their fonts and their rows.
namespace CustomerInternStyle {

/// The English text in the user's language, from the assistant's translations.
QString localized(const char* english);
/// The application font at that pixel size and weight.
QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal);
/// A horizontal layout without margins, set on `owner` when there is one.
QHBoxLayout* row(QWidget* owner = nullptr);

} // namespace CustomerInternStyle

} // namespace quillabode
