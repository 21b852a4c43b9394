#pragma once

#include "Characters/DialoguePainting.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <optional>

namespace quillabode::testing {

/// Gives the application another font for one test and puts the desktop's back afterwards.
class ApplicationFont {
public:
    explicit ApplicationFont(const QFont& font) : saved_(QApplication::font()) { QApplication::setFont(font); }
    ~ApplicationFont() { QApplication::setFont(saved_); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont saved_;
};

/// An installed face whose digits are of different widths, standing for a desktop font without tabular figures
/// (often only a symbol face, whose glyphs at the digits' places differ); none where every face has them.
inline std::optional<QString> familyWithUnequalDigits() {
    for (const QString& family : QFontDatabase::families())
        if (!DialoguePainting::hasEqualDigits(QFont(family, 20))) return family;
    return std::nullopt;
}

} // namespace quillabode::testing
