/*
 * Turns one picture per pose into what drawing and placement need: the image on the art grid, its
 * alpha mask and its visible bounds. fromImages fills the three maps under the same pose, and load
 * feeds it from the resource folder. Lookups of a pose without a picture fall back to idle. The
 * pixel font is chosen separately, with the system's fixed font as its fallback.
 */
#include "Intern/OrlekArt.hpp"

#include "Characters/ArtPixelGrid.hpp"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quillabode {

namespace {

/// Nearest-neighbour onto the grid, one image pixel per art pixel.
QImage onGrid(const QImage& source) {
    const auto& canvas = ArtPixelGrid::intern().canvas;
    const QSize size(static_cast<int>(canvas.width), static_cast<int>(canvas.height));
    QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.size() == size) return converted;
    // Fast transformation picks whole source pixels, so edges stay hard and no blended colours
    // appear. The aspect ratio is ignored because the result must fill the grid exactly.
    return converted.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

orlek::AlphaMask maskOf(const QImage& image) {
    orlek::AlphaMask mask;
    mask.width = image.width();
    mask.height = image.height();
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // Copied row by row because QImage pads each line to a multiple of four bytes: at width 30 a
    // line takes 32, while the mask packs rows tightly and starts row 2 at index 60.
    for (int row = 0; row < mask.height; ++row) {
        const uchar* line = alpha.constScanLine(row);
        std::copy(line, line + mask.width, mask.alpha.begin() + static_cast<long>(row) * mask.width);
    }
    return mask;
}

} // namespace

std::shared_ptr<const OrlekArt> OrlekArt::fromImages(const std::map<orlek::Pose, QImage>& images) {
    auto art = std::make_shared<OrlekArt>();
    std::optional<Rect> all;
    for (const auto& [pose, picture] : images) {
        if (picture.isNull()) continue;
        const QImage image = onGrid(picture);
        art->images_[pose] = image;
        art->masks_[pose] = maskOf(image);
        const Rect bounds = orlek::visibleBounds(art->masks_[pose]);
        art->bounds_[pose] = bounds;
        // The first picture's bounds start the union; starting from an empty rectangle at the
        // origin could stretch it to a corner where nothing is drawn.
        all = all ? all->unionWith(bounds) : bounds;
    }
    // Without pictures the whole art rectangle serves for placement.
    art->allPoseBounds_ = all.value_or(Rect(0, 0, 1, 1));
    return art;
}

std::shared_ptr<const OrlekArt> OrlekArt::load(const std::optional<std::filesystem::path>& resources) {
    std::map<orlek::Pose, QImage> images;
    // Without a folder the map stays empty, and fromImages still returns a usable object with no
    // pictures. A file that is missing or does not decode just leaves its pose out.
    if (resources)
        for (orlek::Pose pose : orlek::allPoses()) {
            const auto file = *resources / "intern-sprites" / (orlek::toString(pose) + ".png");
            QImage image(QString::fromStdString(file.string()));
            if (!image.isNull()) images[pose] = image;
        }
    return fromImages(images);
}

std::shared_ptr<const OrlekArt> OrlekArt::shared(const std::optional<std::filesystem::path>& resources) {
    static std::once_flag once;
    static std::shared_ptr<const OrlekArt> art;
    // Only the first call's folder counts; later calls get the same art whatever they pass.
    std::call_once(once, [&] { art = load(resources); });
    return art;
}

// The pointer leads into this object's map, so it is good only while the art is held. Null means
// that idle has no picture either.
const QImage* OrlekArt::image(orlek::Pose pose) const {
    if (auto found = images_.find(pose); found != images_.end()) return &found->second;
    if (auto idle = images_.find(orlek::Pose::idle); idle != images_.end()) return &idle->second;
    return nullptr;
}

// Falls back just as image() does, so the mask belongs to the picture shown.
const orlek::AlphaMask* OrlekArt::mask(orlek::Pose pose) const {
    if (auto found = masks_.find(pose); found != masks_.end()) return &found->second;
    if (auto idle = masks_.find(orlek::Pose::idle); idle != masks_.end()) return &idle->second;
    return nullptr;
}

Rect OrlekArt::idleBounds() const {
    const auto found = bounds_.find(orlek::Pose::idle);
    return found != bounds_.end() ? found->second : Rect(0, 0, 1, 1);
}

QString OrlekArt::fontFamily(const QStringList& families) {
    for (const char* name : {"Tiny5-Regular", "Tiny5"})
        if (families.contains(QString(name))) return name;
    // The empty name tells font() to use the fallback.
    return {};
}

QFont OrlekArt::font(double size, const std::optional<std::filesystem::path>& resources) {
    static std::once_flag once;
    // Registered before the families are listed below, or the font would not be found. As with
    // shared(), only the first call's folder is used.
    std::call_once(once, [&] {
        // For this process only; a missing file leaves the fallbacks.
        if (resources)
            QFontDatabase::addApplicationFont(
                QString::fromStdString((*resources / "intern-fonts" / "tiny5.ttf").string()));
    });
    const QString family = fontFamily(QFontDatabase::families());
    if (!family.isEmpty()) {
        QFont chosen(family);
        // Qt needs a pixel size above zero: 0.3 rounds to 0 and is raised to 1.
        chosen.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        chosen.setStyleStrategy(QFont::NoAntialias);
        return chosen;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setWeight(QFont::Normal);
    // The fallback is set at four fifths of the size asked for, so 10 gives 8 pixels.
    fixed.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 0.8))));
    return fixed;
}

} // namespace quillabode
