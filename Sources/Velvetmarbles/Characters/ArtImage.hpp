#pragma once

#include "Foundation/RGBAImage.hpp"

#include <QImage>

namespace quillabode {

/// A picture in the painter's own format (premultiplied ARGB32), so drawing it never converts it frame by frame.
/// An empty picture gives a null image.
QImage drawableImage(const RGBAImage& image);

} // namespace quillabode
