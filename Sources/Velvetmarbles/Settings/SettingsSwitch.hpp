#pragma once

#include <QAbstractButton>

namespace quillabode {

/// An on/off switch drawn as a pill with a knob; it shows no label of its own.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    // Room around the pill for the focus ring.
    QSize sizeHint() const override { return QSize(42, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillabode
