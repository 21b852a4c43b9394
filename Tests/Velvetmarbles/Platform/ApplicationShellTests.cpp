/*
 * Checks which sizes the window icon offers for square artwork of different sides, and that an
 * empty image gives a null icon.
 */
#include "Platform/ApplicationShell.hpp"

#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

std::vector<int> widths(const QIcon& icon) {
    std::vector<int> result;
    for (const QSize& size : icon.availableSizes())
        result.push_back(size.width());
    // Sorted so that the comparison does not depend on the order in which Qt lists the sizes.
    std::sort(result.begin(), result.end());
    return result;
}

QImage square(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(ApplicationShell, TheWindowIconCarriesTheSizesWindowManagersShowAndNoLarger) {
    EXPECT_EQ(widths(QtApplicationShell::windowIcon(square(256))), (std::vector<int>{16, 24, 32, 48, 64}));
    // Artwork smaller than the largest size is kept as it is, never enlarged.
    EXPECT_EQ(widths(QtApplicationShell::windowIcon(square(40))), (std::vector<int>{16, 24, 32, 40}));
    // A side that equals a listed size appears once, not twice.
    EXPECT_EQ(widths(QtApplicationShell::windowIcon(square(16))), (std::vector<int>{16}));
    EXPECT_TRUE(QtApplicationShell::windowIcon(QImage()).isNull());
}
