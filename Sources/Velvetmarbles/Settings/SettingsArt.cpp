#include "Settings/SettingsArt.hpp"

#include <QPainter>

namespace quillabode {

SettingsArt::SettingsArt(const std::optional<std::filesystem::path>& preview, int size, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(size, size);
    // Read once per thumbnail: a list rebuilt during a size drag decodes nothing.
    if (preview) picture_.load(QString::fromStdString(preview->string()));
}

void SettingsArt::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawPixmap(target, picture_);
}

} // namespace quillabode
