/*
 * Checks the height a desktop character may have, the bookkeeping while the user changes it, and
 * the animation between two heights. A preview is begun, takes requests and displayed heights, is
 * ended or settled, and is then finished, which yields the height to keep and clears the state.
 */
#include "Characters/DesktopSize.hpp"
#include "Characters/DesktopSizePreview.hpp"
#include "Characters/DesktopSizeTransition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

// Finite values are rounded to whole points and held within 140 to 600. Infinities and NaN become
// 320 instead of the nearest limit, while the finite 1e300 is clamped to 600.
TEST(DesktopSize, NormalizedSnapsAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double raw, legal;
    } rows[] = {{139.4, 140}, {600.5, 600}, {250.5, 251}, {250.49, 250}, {inf, 320},  {-inf, 320},
                {nan, 320},   {-5, 140},    {140, 140},   {600, 600},    {1e300, 600}};
    for (const auto& row : rows)
        EXPECT_EQ(DesktopSize::normalized(row.raw), row.legal) << row.raw;
}

TEST(DesktopSize, CanvasHeightScalesByTheVisiblePart) {
    // 200 × 64 / 32 = 400: the canvas must be twice as tall for its visible half to measure 200. A
    // ratio that cannot be formed leaves the height as it is.
    EXPECT_EQ(DesktopSize::canvasHeight(200, 64, 32), 400);
    EXPECT_EQ(DesktopSize::canvasHeight(200, 64, 0), 200);
    EXPECT_EQ(DesktopSize::canvasHeight(200, 0, 32), 200);
    EXPECT_EQ(DesktopSize::canvasHeight(200, std::numeric_limits<double>::infinity(), 32), 200);
    // 100 is raised to 140 before scaling, hence 280 and not 200.
    EXPECT_EQ(DesktopSize::canvasHeight(100, 64, 32), 280); // the visible height is normalised first
}

TEST(DesktopSizePreview, RequestsCountOnlyWhileEditingAndTheLastOneWins) {
    DesktopSizePreview preview;
    EXPECT_FALSE(preview.request(300));
    EXPECT_FALSE(preview.pendingHeight);

    preview.begin();
    EXPECT_TRUE(preview.request(300));
    EXPECT_TRUE(preview.request(1000));
    EXPECT_EQ(preview.takePending(), 600); // normalised, the first request replaced
    // Taking the pending height empties it, so one request is not applied twice.
    EXPECT_EQ(preview.takePending(), std::nullopt);

    preview.end();
    EXPECT_FALSE(preview.request(250));
    EXPECT_FALSE(preview.isEditing);
}

TEST(DesktopSizePreview, FinishCommitsReleaseThenPendingThenDisplayedAndResets) {
    DesktopSizePreview released;
    released.begin();
    released.display(310);
    // Settling also ends the editing, without a call to end(). Its height wins over the 310 on
    // display.
    released.settle(300);
    EXPECT_FALSE(released.isEditing);
    EXPECT_EQ(released.finish(), 300);
    EXPECT_EQ(released, DesktopSizePreview());

    DesktopSizePreview pending;
    pending.begin();
    pending.request(280);
    pending.display(310);
    pending.end();
    EXPECT_EQ(pending.displayedHeight, 310); // the heights stay after end
    EXPECT_EQ(pending.finish(), 280);
    EXPECT_EQ(pending, DesktopSizePreview());

    DesktopSizePreview shown;
    shown.display(310);
    EXPECT_EQ(shown.finish(), 310);
    EXPECT_EQ(shown, DesktopSizePreview());

    DesktopSizePreview idle;
    EXPECT_EQ(idle.finish(), std::nullopt);
    EXPECT_EQ(idle, DesktopSizePreview());
}

TEST(DesktopSizeTransition, EasesOutOverSixteenHundredths) {
    const DesktopSizeTransition t{200, 300};
    EXPECT_EQ(t.height(0), 200);
    EXPECT_EQ(t.height(-1), 200);
    EXPECT_EQ(t.height(std::numeric_limits<double>::quiet_NaN()), 200);
    // Half the time covers 1 - 0.5^4 = 0.9375 of the distance, here 93.75 of 100 points.
    EXPECT_EQ(t.height(0.08), 293.75);
    EXPECT_EQ(t.height(0.16), 300);
    EXPECT_EQ(t.height(5), 300);
    EXPECT_EQ(DesktopSizeTransition::duration, 0.16);
    EXPECT_EQ((DesktopSizeTransition{300, 200}).height(0.08), 206.25);
}
