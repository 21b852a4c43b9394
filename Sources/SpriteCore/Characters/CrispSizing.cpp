#include "Characters/CrispSizing.hpp"

#include "Characters/ArtPixelGrid.hpp"

namespace quillabode {

double CrispSizing::referenceRows() const {
    if (referenceHeight) return *referenceHeight;
    return artHeight * grid.height / canvasHeight;
}

double CrispSizing::crispHeight(double request) const {
    // A fraction that is not a number (a canvas not drawn yet) counts as the whole canvas.
    return ArtPixelGrid(grid).snappedVisibleHeight(request, referenceRows() / grid.height, backingScale);
}

double CrispSizing::steppedHeight(int step) const {
    // One art pixel covers s × c / rows device pixels now; one more device pixel each grows the art by that share.
    const double devicePixelsPerArtPixel = backingScale * canvasHeight / grid.height;
    return artHeight + step * artHeight / devicePixelsPerArtPixel;
}

double CrispSizing::steppedPackHeight(double unit, double referenceHeight, double backingScale, int step) {
    return (unit + step / backingScale) * referenceHeight;
}

} // namespace quillabode
