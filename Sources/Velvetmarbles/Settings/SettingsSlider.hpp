#pragma once

#include <QSlider>

namespace quillabode {

/// A horizontal slider of the settings forms that shows the keyboard focus with a ring in the text colour:
/// the style's own focus mark is in the highlight colour that already fills the groove.
class SettingsSlider : public QSlider {
    Q_OBJECT
public:
    explicit SettingsSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillabode
