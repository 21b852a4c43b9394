#include "Characters/ArtImage.hpp"

namespace quillabode {

QImage drawableImage(const RGBAImage& image) {
    if (image.isEmpty()) return {};
    const QImage wrapped(image.data(), image.width(), image.height(), static_cast<qsizetype>(image.bytesPerRow()),
                         QImage::Format_RGBA8888_Premultiplied);
    // The conversion copies, so the result does not depend on the picture's bytes.
    return wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace quillabode
