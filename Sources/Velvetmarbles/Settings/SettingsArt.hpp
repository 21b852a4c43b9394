#pragma once

#include <QPixmap>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace quillabode {

/// A character's thumbnail: its preview picture scaled to fit a square, pixel for pixel without
/// smoothing. A missing or unreadable picture leaves the square empty, so lists stay aligned.
class SettingsArt : public QWidget {
    Q_OBJECT
public:
    SettingsArt(const std::optional<std::filesystem::path>& preview, int size, QWidget* parent = nullptr);

    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

} // namespace quillabode
