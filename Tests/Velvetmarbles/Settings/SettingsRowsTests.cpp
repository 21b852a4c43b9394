/*
 * Builds the rows and small controls of the settings pages one by one, drives them with simulated
 * keys and clicks, and checks what they show and what they write. The Numbers model stands behind
 * most of the row tests: its binding reads a published value and records what is written, so a
 * refused input can be told from an accepted one. Changes run both ways, from a control through
 * its binding into the model, and from a publication of the model back to the control. Tests that
 * depend on the decimal sign set the default locale through a LocaleGuard for their own scope.
 */
#include "Settings/Observable.hpp"
#include "Settings/SettingsArt.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsSizeSlider.hpp"
#include "Settings/SettingsStepper.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsTokens.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

/// A model with one number and one switch, recording every write.
struct Numbers : ObservableObject {
    // Both fields are tied to this object, so a change of either notifies the same observers. The
    // test of half-typed text relies on that: it changes flag to make a number row refresh.
    Published<double> value{*this, 25};
    Published<bool> flag{*this, false};
    // Filled only by the setter in number(). A test that assigns value directly, as the stepper
    // test does, leaves no entry here.
    std::vector<double> writes;

    // The binding captures this object, so the model must outlive the rows made from it; the tests
    // declare the model first for that.
    Binding<double> number() {
        return Binding<double>{[this] { return value.get(); },
                               [this](double next) {
                                   writes.push_back(next);
                                   value = next;
                               },
                               this};
    }
};

/// Types into the field and commits with Return.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Selecting the old text lets the typed keys replace it. Without this, typing 150 over 25
    // would give 25150.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The member initialiser saves the current default before the constructor's body replaces it.
// Guards may be nested: they are destroyed in reverse order, so an inner German one gives back
// English and the outer one then gives back the original.
struct LocaleGuard {
    QLocale saved = QLocale();
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

TEST(SettingsNumber, FormatsWholeValuesWithoutAFractionAndOthersWithOneDigit) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SettingsNumber::format(25), "25");
    EXPECT_EQ(SettingsNumber::format(2.5), "2.5");
    EXPECT_EQ(SettingsNumber::format(2.26), "2.3"); // never more than one digit
    EXPECT_EQ(SettingsNumber::parse("2.5"), 2.5);
    EXPECT_EQ(SettingsNumber::parse("abc"), std::nullopt);
    // Takes over from the English guard for the rest of the test, so formatting and parsing must
    // both look up the default locale when called.
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SettingsNumber::format(2.5), "2,5");
    EXPECT_EQ(SettingsNumber::parse("2,5"), 2.5);
}

TEST(SettingsNumber, KeepsWhatIsTypedAndDropsWhatIsNoNumber) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    Numbers model;
    // The bounds 1 and 120 do not limit what is typed, as the 150 below shows; they are for the
    // stepper, which stops at them.
    SettingsNumber row("Focus", model.number(), {1, 120}, 1, "min");
    row.show();
    EXPECT_EQ(row.field()->text(), "25");

    // Beyond the range and fractional: written exactly as typed; keeping it valid is the model's job.
    type(row.field(), "150");
    EXPECT_EQ(model.writes, (std::vector<double>{150}));
    EXPECT_EQ(row.field()->text(), "150");
    type(row.field(), "2.5");
    EXPECT_EQ(model.writes.back(), 2.5);
    EXPECT_EQ(row.field()->text(), "2.5");

    // Letters change nothing and the bound value shows again.
    type(row.field(), "abc");
    // Still the two writes from before: text that does not parse never reaches the binding.
    EXPECT_EQ(model.writes.size(), 2u);
    EXPECT_EQ(row.field()->text(), "2.5");
}

TEST(SettingsNumber, AModelThatRefusesAValueShowsItsOwnAgain) {
    Numbers model;
    auto binding = model.number();
    // This setter drops the value, so nothing changes and nothing is published. The row has to
    // read the binding again after a commit by itself, or the field would go on showing 0.
    binding.set = [](double) {}; // a model that keeps only valid values
    SettingsNumber row("Focus", binding, {1, 120}, 1, "min");
    row.show();
    type(row.field(), "0");
    EXPECT_EQ(row.field()->text(), "25");
}

TEST(SettingsNumber, StepsWithItsStepperAndStopsAtTheBounds) {
    Numbers model;
    // Assigned directly and one below the upper bound, so the first click reaches 12 and the
    // second has nowhere to go.
    model.value = 11;
    SettingsNumber row("Long rest after", model.number(), {1, 12}, 1, "sessions");
    row.show();
    QTest::mouseClick(row.stepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(model.value.get(), 12);
    EXPECT_EQ(row.field()->text(), "12");
    QTest::mouseClick(row.stepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(model.value.get(), 12);
    // The second click at the bound wrote nothing at all, not even another 12.
    EXPECT_EQ(model.writes, (std::vector<double>{12}));

    model.value = 1;
    EXPECT_EQ(row.field()->text(), "1"); // the row follows the model
    // The same at the lower bound: the value is 1 already, so stepping down leaves it there.
    QTest::mouseClick(row.stepper()->downButton(), Qt::LeftButton);
    EXPECT_EQ(model.value.get(), 1);
    QTest::mouseClick(row.stepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(model.value.get(), 2);
    // Holding the button down keeps stepping.
    EXPECT_TRUE(row.stepper()->upButton()->autoRepeat());
}

TEST(SettingsNumber, KeepsTheTextBeingTypedWhenTheModelPublishes) {
    Numbers model;
    SettingsNumber row("Focus", model.number(), {1, 120}, 1, "min");
    row.show();
    row.field()->setFocus();
    // Nothing is selected here, so the 9 is added after the 25 and stays uncommitted.
    QTest::keyClicks(row.field(), "9");
    model.flag = true; // any other change of the model
    // A refresh from the model would put 25 back; the field must keep its text while the user is
    // typing in it.
    EXPECT_EQ(row.field()->text(), "259");
}

TEST(SettingsNumber, GivesSessionsAWiderUnit) {
    Numbers model;
    // An empty unit takes the same 28 as "min", so rows without a unit keep the space free instead
    // of letting their field move to the right.
    for (const auto& [unit, width] : std::vector<std::pair<QString, int>>{{"sessions", 58}, {"min", 28}, {"", 28}}) {
        SettingsNumber row("Row", model.number(), {1, 12}, 1, unit);
        EXPECT_EQ(row.unitLabel()->width(), width) << unit.toStdString();
        EXPECT_EQ(row.field()->width(), 64);
        EXPECT_EQ(row.height(), 44);
        EXPECT_EQ(row.field()->placeholderText(), "Row");
    }
}

TEST(SettingsNumber, FieldsOfRowsWithDifferentUnitsStandInOneColumn) {
    Numbers model;
    QWidget column;
    column.resize(520, 200);
    auto* layout = new QVBoxLayout(&column);
    std::vector<SettingsNumber*> rows;
    for (const QString unit : {"min", "sessions", ""}) {
        // The rows pass to the column through its layout, so these raw pointers stay valid until
        // the column goes.
        rows.push_back(new SettingsNumber("Row", model.number(), {1, 12}, 1, unit));
        layout->addWidget(rows.back());
    }
    column.show();
    // The layout has to run before positions mean anything.
    QApplication::processEvents();
    // Field and stepper sit inside their row, so their corners are mapped to the shared column
    // before they are compared.
    const auto fieldX = [&](SettingsNumber* row) { return row->field()->mapTo(&column, QPoint(0, 0)).x(); };
    const auto stepperX = [&](SettingsNumber* row) { return row->stepper()->mapTo(&column, QPoint(0, 0)).x(); };
    for (auto* row : rows) {
        EXPECT_EQ(fieldX(row), fieldX(rows.front()));
        EXPECT_EQ(stepperX(row), stepperX(rows.front()));
    }
}

TEST(SettingsNumber, ADisabledContainerDisablesFieldAndStepper) {
    Numbers model;
    QWidget container;
    auto* row = new SettingsNumber("Focus", model.number(), {1, 120}, 1, "min", &container);
    // Only the container is switched off; the field and the stepper must take that over as its
    // descendants.
    container.setEnabled(false);
    EXPECT_FALSE(row->field()->isEnabled());
    EXPECT_FALSE(row->stepper()->upButton()->isEnabled());
    QTest::mouseClick(row->stepper()->upButton(), Qt::LeftButton);
    EXPECT_TRUE(model.writes.empty());
}

TEST(SettingsToggle, FlippingWritesAtOnceAndFollowsTheModel) {
    Numbers model;
    // Bound straight to the published field, without the recording setter of Numbers, so these
    // checks read the flag itself.
    SettingsToggle row("Mirror", std::nullopt, Binding<bool>::to(model.flag, model));
    row.show();
    EXPECT_FALSE(row.control()->isChecked());
    QTest::mouseClick(row.control(), Qt::LeftButton);
    EXPECT_TRUE(model.flag.get());
    // The other direction: a change made in the model moves the switch without a click.
    model.flag = false;
    EXPECT_FALSE(row.control()->isChecked());
    EXPECT_EQ(row.control()->accessibleName(), "Mirror");
    EXPECT_EQ(row.noteLabel(), nullptr);

    QWidget container;
    auto* disabled = new SettingsToggle("Mirror", std::nullopt, Binding<bool>::to(model.flag, model), &container);
    container.setEnabled(false);
    container.show();
    QTest::mouseClick(disabled->control(), Qt::LeftButton);
    // The flag was false before the click, so a disabled switch that still reacted would show up
    // as true.
    EXPECT_FALSE(model.flag.get());
}

TEST(SettingsRow, IsAlways44TallAndShowsALongNoteOnOneLineWithItAllInTheTooltip) {
    // Six repetitions make the note too long for a row 500 wide, and the bold tags show whether
    // markup is taken literally.
    const QString note = QString("A note far longer than the row has room for <b>bold</b> ").repeated(6);
    Numbers model;
    SettingsToggle row("Do Not Disturb", note, Binding<bool>::to(model.flag, model));
    row.resize(500, 44);
    row.show();
    EXPECT_EQ(row.height(), 44);
    ASSERT_NE(row.noteLabel(), nullptr);
    // The label's own text is shortened, not just clipped when painted, so it ends in an ellipsis
    // and the tooltip is the place to read the rest.
    EXPECT_LT(row.noteLabel()->text().size(), note.size());
    EXPECT_TRUE(row.noteLabel()->text().endsWith(QChar(0x2026)));
    // The tooltip shows the markup as written, not as formatting.
    EXPECT_EQ(row.noteLabel()->toolTip(), note.toHtmlEscaped());
}

TEST(SettingsNote, ShowsOutsideTextAsPlainTextAndWraps) {
    // Qt's automatic format detection would take this string for rich text with an image. Plain
    // text shows the characters as they are.
    SettingsNote note("<img src=\"file:///etc/passwd\">");
    EXPECT_EQ(note.textFormat(), Qt::PlainText);
    EXPECT_TRUE(note.wordWrap());
}

TEST(SettingsArt, KeepsItsSquareWithoutAPicture) {
    // The size comes from the argument, not from the picture, so the place stays reserved when the
    // file does not exist or no path is given.
    SettingsArt missing(std::filesystem::path("/nonexistent/picture.png"), 36);
    EXPECT_EQ(missing.size(), QSize(36, 36));
    EXPECT_FALSE(missing.hasPicture());
    SettingsArt none(std::nullopt, 28);
    EXPECT_EQ(none.size(), QSize(28, 28));
}

TEST(SettingsSizeSlider, ADragReportsBeginValuesAndEndAndTheModelDoesNotMoveTheKnobMeanwhile) {
    struct Model : ObservableObject {
        Published<double> height{*this, 320};
    } model;
    // Shared by the setter and the editing handler, so the list shows the order of begin, values
    // and end.
    std::vector<std::string> events;
    SettingsSizeSlider slider(Binding<double>{[&] { return model.height.get(); },
                                              [&](double value) {
                                                  events.push_back("value");
                                                  model.height = value;
                                              },
                                              &model},
                              [&](bool editing) { events.push_back(editing ? "began" : "ended"); });
    slider.resize(180, 24);
    slider.show();
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 320);

    // On a slider 180 wide, pressing at 170 lands close to the upper end, which is why a value
    // above 500 is expected below.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(170, 12));
    EXPECT_TRUE(slider.isTracking());
    // Kept before the model is changed, to compare the knob's position during the drag.
    const double dragged = slider.doubleValue();
    // The model snaps meanwhile; the knob stays under the pointer.
    model.height = 300;
    EXPECT_DOUBLE_EQ(slider.doubleValue(), dragged);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(170, 12));
    EXPECT_FALSE(slider.isTracking());
    // Begin, at least one value and end. The number of values in between is left open.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "began");
    EXPECT_EQ(events.back(), "ended");
    EXPECT_EQ(std::count(events.begin(), events.end(), "began"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "ended"), 1);
    EXPECT_GT(dragged, 500);
    // After the drag the knob shows what the model holds.
    EXPECT_DOUBLE_EQ(slider.doubleValue(), model.height.get());
}

TEST(SettingsSizeSlider, KeyboardChangesReportValuesOnlyAndANewHandlerGetsTheNextDrag) {
    struct Model : ObservableObject {
        Published<double> height{*this, 320};
    } model;
    std::vector<std::string> first;
    std::vector<std::string> second;
    SettingsSizeSlider slider(Binding<double>::to(model.height, model),
                              [&](bool editing) { first.push_back(editing ? "began" : "ended"); });
    slider.resize(180, 24);
    slider.show();
    slider.setFocus();
    // One press of the arrow key is one step of 1, from 320 to 321, with no begin or end around
    // it.
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(model.height.get(), 321);
    EXPECT_TRUE(first.empty());
    // From here on the first list must stay empty: the new handler replaces the old one and is not
    // added to it.
    slider.setOnEditingChanged([&](bool editing) { second.push_back(editing ? "began" : "ended"); });
    // A click is a press and a release, so it counts as a complete drag with a begin and an end.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"began", "ended"}));
    EXPECT_GE(model.height.get(), 140);
    EXPECT_LE(model.height.get(), 600);
}

TEST(SettingsTokens, SpringsSettleOnTheirTargets) {
    const auto& pane = SettingsTokens::paneAnimation();
    // The second number acts as the damping ratio: 1.0 is critical damping, while 0.85 lets the
    // value run a little past its target.
    EXPECT_EQ(pane, (SettingsSpring{0.3, 1.0}));
    EXPECT_EQ(SettingsTokens::interaction(), (SettingsSpring{0.2, 0.85}));
    EXPECT_DOUBLE_EQ(pane.value(0), 0);
    EXPECT_NEAR(pane.value(pane.settleSeconds()), 1, 0.001);
    // Critical damping never overshoots; the interaction spring does, a little.
    for (double t = 0; t < 1; t += 0.01)
        EXPECT_LE(pane.value(t), 1.0 + 1e-12);
    // A spring with damping ratio 0.85 overshoots by exp(-0.85π / √(1 - 0.85²)), roughly 0.6 %.
    // The peak is therefore expected just above 1 and well below 1.05, and the steps are finer
    // than above so as not to miss it.
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001)
        peak = std::max(peak, SettingsTokens::interaction().value(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
    const QEasingCurve curve = SettingsTokens::paneCurve();
    // A spring only approaches its target, so the end of the curve is compared with a tolerance,
    // while its start is exact.
    EXPECT_NEAR(curve.valueForProgress(1), 1, 0.001);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
}

TEST(SettingsGroup, TitlesItsBoxInSemibold) {
    SettingsGroup group("Cycle");
    EXPECT_EQ(group.titleLabel()->text(), "Cycle");
    EXPECT_EQ(group.titleLabel()->font().weight(), QFont::DemiBold);
}
