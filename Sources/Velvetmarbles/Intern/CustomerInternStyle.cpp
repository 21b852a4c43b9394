/*
 * Builds the small pieces the assistant's views share, each call making a new one and keeping no
 * state.
 */
#include "Intern/CustomerInternStyle.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace quillabode::CustomerInternStyle {

QString localized(const char* english) { return QCoreApplication::translate("CustomerIntern", english); }

QFont fontOf(int pixels, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QHBoxLayout* row(QWidget* owner) {
    // Without an owner the layout has no parent, and the caller must place it.
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace quillabode::CustomerInternStyle
