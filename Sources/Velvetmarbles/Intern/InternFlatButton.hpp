#pragma once

#include "Characters/DialoguePalette.hpp"

#include <QAbstractButton>

#include <optional>

namespace quillabode {

/// A flat button of the assistant's confirmation row: its title centred over a plain rectangle that fills the
/// width it is given, so two side by side share their row.
class InternFlatButton : public QAbstractButton {
public:
    /// The background's opacity at rest and while pressed.
    double backgroundOpacity() const { return isDown() ? pressedOpacity_ : restingOpacity_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    InternFlatButton(const QString& title, QFont::Weight weight, Color background, double resting, double pressed,
                     std::optional<Color> foreground, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    Color background_;
    double restingOpacity_;
    double pressedOpacity_;
    // None: the label keeps the surrounding text colour.
    std::optional<Color> foreground_;
};

/// "YES": paper on ink, the ink a little lighter while pressed.
class InternPrimaryButton final : public InternFlatButton {
public:
    explicit InternPrimaryButton(const QString& title, QWidget* parent = nullptr);
};

/// "Cancel": the surrounding text colour on a faint accent, stronger while pressed.
class InternSecondaryButton final : public InternFlatButton {
public:
    explicit InternSecondaryButton(const QString& title, QWidget* parent = nullptr);
};

} // namespace quillabode
