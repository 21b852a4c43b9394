#pragma once

#include "Foundation/Geometry.hpp"
#include "Orlek/Pose.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace quillabode {

/// The intern's pose pictures, redrawn on his 73 × 116 art grid, their alpha masks and visible bounds, his
/// pixel font and palette. One set serves the whole process; tests make their own from other pictures.
class OrlekArt {
public:
    /// Loads "<resources>/intern-sprites/<pose>.png" for every pose; a missing or unreadable file leaves the
    /// pose out. Without resources, no pose has a picture.
    static std::shared_ptr<const OrlekArt> load(const std::optional<std::filesystem::path>& resources);
    /// The process's art, loaded once from the first resources asked for.
    static std::shared_ptr<const OrlekArt> shared(const std::optional<std::filesystem::path>& resources);
    /// Pictures given directly (each is redrawn on the grid).
    static std::shared_ptr<const OrlekArt> fromImages(const std::map<orlek::Pose, QImage>& images);

    /// The pose's picture, else the idle one; null when neither exists.
    const QImage* image(orlek::Pose pose) const;
    /// The mask of the picture image() gives.
    const orlek::AlphaMask* mask(orlek::Pose pose) const;
    bool hasImages() const { return !images_.empty(); }
    /// Visible bounds of the idle pose; the unit rectangle when it has no picture.
    Rect idleBounds() const;
    /// The union of every pose's visible bounds; the unit rectangle when there are no pictures.
    Rect allPoseBounds() const { return allPoseBounds_; }
    /// Width over height of the art grid.
    static double aspect() { return 73.0 / 116.0; }

    /// The pixel font at a size in pixels: "Tiny5-Regular", else "Tiny5", else the fixed system font at 0.8 of
    /// the size. The font file in "<resources>/intern-fonts/tiny5.ttf" is registered for this process once.
    static QFont font(double size, const std::optional<std::filesystem::path>& resources);
    /// The first of the chain that `families` holds; empty for the system fallback.
    static QString fontFamily(const QStringList& families);

    static QColor ink() { return QColor::fromRgbF(0.22f, 0.22f, 0.25f); }
    static QColor shadow() { return QColor::fromRgbF(0.82f, 0.82f, 0.78f); }
    static QColor paper() { return QColor::fromRgbF(0.97f, 0.97f, 0.97f); }
    static QColor frame() { return QColor::fromRgbF(0.25f, 0.28f, 0.35f); }
    static QColor inset() { return QColor::fromRgbF(0.42f, 0.66f, 0.75f); }
    static QColor accent() { return QColor::fromRgbF(0.85f, 0.33f, 0.25f); }

private:
    std::map<orlek::Pose, QImage> images_;
    std::map<orlek::Pose, orlek::AlphaMask> masks_;
    std::map<orlek::Pose, Rect> bounds_;
    Rect allPoseBounds_{0, 0, 1, 1};
};

} // namespace quillabode
