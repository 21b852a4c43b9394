/*
 * Drives a breathing settings form and its model together and checks that each follows the other.
 * A test acts through the pickers, fields and slider or writes through a model binding, then reads
 * the result from the preferences, the widgets or the list of commits. The form and that list both
 * hang on the one shared model, so a change made on one side can be seen on the other. The tests
 * do not show the form, so they ask isHidden, which tells whether a widget itself was hidden;
 * isVisible would need a shown parent.
 */
#include "Breathing/VidaSettingsForm.hpp"
#include "Breathing/VidaSettingsModel.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsToggle.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// The form is declared last and so is destroyed first, while the model and the list still exist.
// The callback captures this, so a rig has to stay where it was built.
struct FormRig {
    std::shared_ptr<VidaSettingsModel> model = std::make_shared<VidaSettingsModel>();
    std::vector<VidaPreferences> committed;
    std::unique_ptr<VidaSettingsForm> form;

    FormRig() {
        // Set before the form is built, so that a commit made during its construction is recorded
        // too.
        model->onChange = [this](const VidaPreferences& p) { committed.push_back(p); };
        form = std::make_unique<VidaSettingsForm>(model);
    }
    void choose(BreathingMode mode) {
        QComboBox* picker = form->modePicker();
        const int index = picker->findData(static_cast<int>(mode));
        picker->setCurrentIndex(index);
        // Qt sends activated for a user's choice but not for setCurrentIndex, so it is emitted by
        // hand once the index is in place.
        emit picker->activated(index);
    }
    QString rowValue(int index) const { return form->lengthRow(index)->field()->text(); }
};

} // namespace

TEST(VidaSettingsForm, BoxForTwoMinutesShowsItsFixedLengthsAndStoresEightRounds) {
    FormRig rig;
    rig.choose(BreathingMode::box);
    const int two = rig.form->minutesPicker()->findText("2 min");
    rig.form->minutesPicker()->setCurrentIndex(two);
    emit rig.form->minutesPicker()->activated(two);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.rowValue(i), "4") << i;
        EXPECT_FALSE(rig.form->lengthRow(i)->isEnabled()) << i;
    }
    EXPECT_EQ(rig.form->lengthRow(1)->titleLabel()->text(), "Hold in");
    ASSERT_FALSE(rig.committed.empty());
    // One round is 4 × 4 = 16 seconds, so 120 seconds hold 7.5 rounds, and the stored count is the
    // whole number above, 8.
    EXPECT_EQ(rig.committed.back().rhythm.rounds, 8);
    EXPECT_EQ(rig.committed.back().minutes, 2);
}

TEST(VidaSettingsForm, ResetShowsTheTopUpAndCustomDropsIt) {
    FormRig rig;
    rig.choose(BreathingMode::reset);
    EXPECT_EQ(rig.form->lengthRow(1)->titleLabel()->text(), "Top-up");
    EXPECT_EQ(rig.rowValue(1), "1");
    EXPECT_FALSE(rig.form->lengthRow(1)->isEnabled());
    // A copy, because the next choice changes the preferences it is compared with.
    const BreathingSettings reset = rig.model->preferences->rhythm;
    rig.choose(BreathingMode::custom);
    const BreathingSettings custom = rig.model->preferences->rhythm;
    // Custom carries over the lengths of the mode chosen before it, while the sip falls to 0 and
    // row 1 turns from the top-up into the hold.
    EXPECT_EQ(custom.inhale, reset.inhale);
    EXPECT_EQ(custom.hold, reset.hold);
    EXPECT_EQ(custom.exhale, reset.exhale);
    EXPECT_EQ(custom.sip, 0);
    EXPECT_EQ(rig.form->lengthRow(1)->titleLabel()->text(), "Hold in");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.form->lengthRow(i)->isEnabled()) << i;
}

TEST(VidaSettingsForm, LengthsTakeOnlyHalfSecondsInsideTheirRange) {
    FormRig rig;
    rig.choose(BreathingMode::custom);
    auto inhale = rig.model->phase(0);
    const double before = inhale.get();
    // 2.3 is no half second; 9.0 and 1.5 are, but lie outside the range. NaN makes every ordered
    // comparison false, so a check that only looks for too small or too large would let it
    // through.
    for (const double refused : {2.3, 9.0, 1.5, std::nan("")}) {
        inhale.set(refused);
        EXPECT_EQ(inhale.get(), before) << refused;
    }
    inhale.set(2.5);
    EXPECT_EQ(rig.model->preferences->rhythm.inhale, 2.5);
    EXPECT_EQ(rig.committed.back().rhythm.inhale, 2.5);
}

TEST(VidaSettingsForm, FourSevenEightCountsRoundsWithAHintFromFive) {
    FormRig rig;
    rig.choose(BreathingMode::fourSevenEight);
    EXPECT_FALSE(rig.form->roundsGroup()->isHidden());
    EXPECT_TRUE(rig.form->lengthGroup()->isHidden());
    EXPECT_EQ(rig.form->roundsGroup()->titleLabel()->text(), "Rounds");
    auto rounds = rig.model->binding(&VidaPreferences::fourSevenEightRounds);
    // Written through the binding and not the row, so the note can only appear if the form listens
    // to the model.
    rounds.set(5);
    EXPECT_FALSE(rig.form->roundsNote()->isHidden());
    rounds.set(4);
    EXPECT_TRUE(rig.form->roundsNote()->isHidden());
    // The row itself refuses what is no whole round from 1 to 8.
    rig.form->roundsRow()->field()->setText("2.5");
    // setText does not send editingFinished, so it is emitted here. 2.5 lies between 1 and 8 and
    // is refused for its fraction alone, which leaves the 4 set above.
    emit rig.form->roundsRow()->field()->editingFinished();
    EXPECT_EQ(rig.model->preferences->fourSevenEightRounds, 4);
}

TEST(VidaSettingsForm, TheSoundRowsFollowTheSwitchAndTheVolumeIsCutToAPercent) {
    FormRig rig;
    // Fresh preferences are muted.
    EXPECT_FALSE(rig.form->voiceToggle()->isEnabled());
    EXPECT_FALSE(rig.form->breathToggle()->isEnabled());
    EXPECT_FALSE(rig.form->volumeRow()->isEnabled());
    EXPECT_EQ(rig.form->volumeText()->text(), "35%");
    // Turning the voice on also lifts the mute, and that enables the volume row.
    rig.model->binding(&VidaPreferences::voice).set(true);
    EXPECT_FALSE(rig.model->preferences->muted);
    EXPECT_TRUE(rig.form->volumeRow()->isEnabled());
    // The percentage is cut, not rounded: 0.999 gives 99. As a double, 0.29 × 100 comes out just
    // under 29, so the text is 28%.
    for (const auto& [volume, text] : std::vector<std::pair<double, QString>>{{0.999, "99%"}, {0.29, "28%"}}) {
        rig.model->binding(&VidaPreferences::volume).set(volume);
        EXPECT_EQ(rig.form->volumeText()->text(), text) << volume;
    }
    // The slider counts in thousandths: 500 is a volume of 0.5.
    rig.form->volumeSlider()->setValue(500);
    EXPECT_DOUBLE_EQ(rig.model->preferences->volume, 0.5);
}

TEST(VidaSettingsForm, TheVolumeIsInTheApplicationFontAtTheRowsSize) {
    FormRig rig;
    const QFont font = rig.form->volumeText()->font();
    // QFontInfo names the font in use after substitution, so two requests that resolve to the same
    // family compare equal.
    EXPECT_EQ(QFontInfo(font).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString());
    EXPECT_EQ(font.pixelSize(), 13);
}

TEST(VidaSettingsForm, PendingChangesShowOnlyWhileASessionRunsWithAnotherRhythm) {
    FormRig rig;
    // The session gets the rhythm now in the preferences, so nothing is pending until the minutes
    // change.
    BreathingSession running(rig.model->preferences->rhythm, 3);
    running.start(Date{1000});
    rig.model->session = running;
    EXPECT_TRUE(rig.form->pendingNote()->isHidden());
    rig.model->binding(&VidaPreferences::minutes).set(2);
    EXPECT_FALSE(rig.form->pendingNote()->isHidden());
    // The reset is done on a copy and assigned back to the model. The note then hides although the
    // minutes still differ, because no session runs any more.
    BreathingSession done = rig.model->session.get();
    done.reset();
    rig.model->session = done;
    EXPECT_TRUE(rig.form->pendingNote()->isHidden());
}

TEST(VidaSettingsForm, TheHoldHintIsMarkedSeenOnce) {
    FormRig rig;
    EXPECT_TRUE(rig.form->holdNote()->isHidden());
    rig.choose(BreathingMode::box);
    EXPECT_FALSE(rig.form->holdNote()->isHidden());
    // The flag is already set while the note still shows, so the note's visibility does not simply
    // mirror the flag.
    EXPECT_TRUE(rig.model->preferences->hasSeenHoldHint);
    const std::size_t commits = rig.committed.size();
    // Another form of the same model shows the note again without a new commit.
    VidaSettingsForm again(rig.model);
    EXPECT_EQ(rig.committed.size(), commits);
}
