/*
 * Checks that the snake settings form and the stored preferences stay in step. A control's change
 * must reach the SnakeStore, and a write by another store over the same settings must reach the
 * form through the shared notification center. The tests also cover rounding and clamping, the
 * texts beside the controls and the number of notifications that a change posts.
 */
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Snake/SnakeSettingsForm.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QSlider>

#include <cmath>

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// The store is built from the settings and the notification center, so both come before it. The
// observer captures this, so the rig must stay in place; posts lets a test count the writes that
// were announced.
struct FormRig {
    MemorySettingsStore defaults;
    NotificationCenter notifications;
    SnakeStore store{defaults, notifications};
    int posts = 0;
    FormRig() {
        notifications.addObserver(quillabodeSnakePreferencesChanged, [this] { ++posts; });
    }
};

} // namespace

TEST(SnakeSettingsForm, WithInterfaceSoundsOffTheGameSoundsSwitchIsDisabledAndSaysWhy) {
    FormRig rig;
    rig.store.setSounds(false);
    // The interface sounds state is given to the constructor, so the test builds a second form
    // over the same store for the other case.
    SnakeSettingsForm off(false, rig.store);
    EXPECT_FALSE(off.soundsToggle()->control()->isEnabled());
    EXPECT_FALSE(off.soundsToggle()->control()->isChecked()) << "it still shows the stored value";
    ASSERT_NE(off.soundsToggle()->noteLabel(), nullptr);
    EXPECT_EQ(off.soundsToggle()->noteLabel()->text(), "Turn on Interface sounds in Settings");
    SnakeSettingsForm on(true, rig.store);
    EXPECT_TRUE(on.soundsToggle()->control()->isEnabled());
    EXPECT_EQ(on.soundsToggle()->noteLabel()->text(), "Uses interface sounds and volume");
}

TEST(SnakeSettingsForm, TheSpeedSliderStoresWholeLevelsAndShowsTheirTitles) {
    FormRig rig;
    SnakeSettingsForm form(true, rig.store);
    EXPECT_EQ(form.speedSlider()->value(), 4);
    EXPECT_EQ(form.speedTitle()->text(), "Normal");
    form.speedSlider()->setValue(6);
    EXPECT_EQ(rig.store.speed().level(), 6);
    EXPECT_EQ(form.speedTitle()->text(), "Fast");
    EXPECT_EQ(form.speedSlider()->accessibleDescription(), "Fast");
    // Rounded halves away from zero, then kept within 1...9; the same level writes nothing.
    const int before = rig.posts;
    form.setSpeed(6.4);
    EXPECT_EQ(rig.posts, before);
    form.setSpeed(6.5);
    EXPECT_EQ(rig.store.speed().level(), 7);
    form.setSpeed(42);
    EXPECT_EQ(rig.store.speed().level(), 9);
    // shownLevel drops the fraction where setSpeed rounds: 6.9 shows as 6 but would be stored as
    // 7. NaN needs its own answer, since converting it to an integer is undefined.
    EXPECT_EQ(SnakeSettingsForm::shownLevel(6.9), 6);
    EXPECT_EQ(SnakeSettingsForm::shownLevel(-3), 1);
    EXPECT_EQ(SnakeSettingsForm::shownLevel(std::nan("")), 1);
}

TEST(SnakeSettingsForm, TheDimShowsAWholePercentage) {
    FormRig rig;
    SnakeSettingsForm form(true, rig.store);
    EXPECT_EQ(form.dimText()->text(), "15%");
    EXPECT_EQ(form.dimSlider()->accessibleDescription(), "15 percent");
    // The slider counts in thousandths: 335 is stored as 0.335, and its 33.5 percent is shown
    // rounded as 34.
    form.dimSlider()->setValue(335);
    EXPECT_DOUBLE_EQ(rig.store.backdropDim(), 0.335);
    EXPECT_EQ(form.dimText()->text(), "34%");
    form.setDim(2);
    EXPECT_DOUBLE_EQ(rig.store.backdropDim(), 0.8) << "the store clamps";
    EXPECT_EQ(form.dimText()->text(), "80%");
}

TEST(SnakeSettingsForm, ItsFiguresAreInTheApplicationFont) {
    FormRig rig;
    SnakeSettingsForm form(true, rig.store);
    for (const QLabel* figure : {form.bestLabel(), form.speedTitle(), form.dimText()}) {
        // QFontInfo gives the family really in use, so both sides are compared after any font
        // substitution. pixelSize would be -1 for a font sized in points.
        EXPECT_EQ(QFontInfo(figure->font()).family().toStdString(),
                  QFontInfo(QApplication::font()).family().toStdString())
            << figure->text().toStdString();
        EXPECT_EQ(figure->font().pixelSize(), 13) << figure->text().toStdString();
    }
}

TEST(SnakeSettingsForm, TheGamesWritesShowAtOnceAndComeBackWithoutAnotherWrite) {
    FormRig rig;
    SnakeSettingsForm form(true, rig.store);
    // A second store over the same settings plays the game's part, so the form can learn of its
    // writes only from what the two share.
    SnakeStore game(rig.defaults, rig.notifications);
    game.record(13);
    EXPECT_EQ(form.bestLabel()->text(), "13");
    game.setSpeed(SnakeSpeed(8));
    EXPECT_EQ(form.speedSlider()->value(), 8);
    EXPECT_EQ(form.speedTitle()->text(), "Very fast");
    game.setRampAsEating(false);
    EXPECT_FALSE(form.rampToggle()->control()->isChecked());
    const int before = rig.posts;
    // The click's write is announced to the form as well. If setting the switch from that
    // announcement wrote again, posts would rise by more than 1.
    form.rampToggle()->control()->click();
    EXPECT_TRUE(rig.store.rampAsEating());
    EXPECT_EQ(rig.posts, before + 1) << "one write; reading it back writes nothing";
}

TEST(SnakeSettingsForm, StoredValuesOutOfRangeShowClamped) {
    FormRig rig;
    // Written beneath the store, past its setter, and before the form exists, so the form meets
    // the 12 on its first read.
    rig.defaults.setInteger(SnakeStore::speedKey, 12);
    SnakeSettingsForm form(true, rig.store);
    EXPECT_EQ(form.speedSlider()->value(), 9);
    EXPECT_EQ(form.speedTitle()->text(), "Super fast");
}
