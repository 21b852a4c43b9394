#include "Settings/SettingsSlider.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace quillabode;

namespace {

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

/// A window holding the control, active, so that the control can take the keyboard.
struct FocusRig {
    QWidget window;
    explicit FocusRig(QWidget* control) {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(control);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

/// The colour at the middle of the control's top edge, where the ring runs; the image goes to
/// $QUILLABODE_TEST_SHOTS when set, for a person to look at.
QColor topEdge(QWidget& control, const char* name) {
    const QImage image = control.grab().toImage();
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        image.scaled(image.size() * 4).save(QString::fromUtf8(folder) + "/" + name + ".png");
    return image.pixelColor(image.width() / 2, 1);
}

} // namespace

TEST(SettingsFocusRing, StandsApartFromTheHighlightOfASwitchedOnToggle) {
    auto* toggle = new SettingsSwitch;
    toggle->setChecked(true);
    FocusRig rig(toggle);
    const QColor ring = SettingsStyle::focusRingColor(toggle->palette());
    const QColor on = toggle->palette().color(QPalette::Highlight);
    // Clearly another colour than the track it surrounds.
    EXPECT_GT(SettingsStyle::contrastRatio(ring, on), 2.0);

    toggle->clearFocus();
    EXPECT_FALSE(near(topEdge(*toggle, "switch-on-unfocused"), ring));
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    EXPECT_TRUE(near(topEdge(*toggle, "switch-on-focused"), ring));
    toggle->setChecked(false);
    EXPECT_TRUE(near(topEdge(*toggle, "switch-off-focused"), ring));
}

TEST(SettingsFocusRing, ASliderWithTheKeyboardShowsTheRing) {
    auto* slider = new SettingsSlider;
    slider->setRange(0, 100);
    slider->setValue(60);
    slider->setFixedWidth(180);
    FocusRig rig(slider);
    const QColor ring = SettingsStyle::focusRingColor(slider->palette());

    slider->clearFocus();
    EXPECT_FALSE(near(topEdge(*slider, "slider-unfocused"), ring));
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_TRUE(near(topEdge(*slider, "slider-focused"), ring));
}
