// The dialog box as a widget, offscreen: its controls, keys, mouse, input row and drawing.
#include "Intern/DialogView.hpp"
#include "Intern/OrlekArt.hpp"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

using namespace quillabode;
using ViewMode = DialogView::Mode;

namespace {

// Built from the source directory fixed at compile time, so the font is found whatever directory
// the tests run in.
std::optional<std::filesystem::path> resources() { return std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources"; }

// Records every callback in one list, so a test can check the order across keys, clicks and
// submitted text. The callbacks capture this, so a rig must stay where it was constructed and not
// be copied or moved.
struct ViewRig {
    DialogView view{OrlekArt::font(22, resources())};
    std::vector<std::string> calls;
    ViewRig() {
        view.onAdvance = [this] { calls.push_back("advance"); };
        view.onMic = [this] { calls.push_back("mic"); };
        view.onType = [this] { calls.push_back("type"); };
        view.onEscape = [this] { calls.push_back("escape"); };
        view.onChoice = [this](bool yes) { calls.push_back(yes ? "yes" : "no"); };
        view.onSubmit = [this](const std::string& text) { calls.push_back("submit " + text); };
        // The box has to be shown for isVisible() to be true of its controls, and it takes the
        // focus so that a test can see whether a key or click moves it.
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    // Shows a single page, either fully revealed or with nothing revealed yet, as while the text
    // is still being typed out. The size counts bytes, which equals the number of characters
    // because the texts passed here are plain ASCII.
    void page(const std::string& text, ViewMode mode, bool complete) {
        view.setMode(mode);
        view.setPages({text});
        view.setPage(0);
        view.setRevealed(complete ? static_cast<int>(text.size()) : 0);
    }
    void click(Point at) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(int(at.x), int(at.y))); }
};

// Allows a difference of 2 in each colour channel and ignores alpha: a red of 100 matches 102 but
// not 103.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(DialogView, ANewBoxShowsOnlyItsCloseButton) {
    ViewRig rig;
    // The rig has already shown the box, so a control that is not visible below is hidden in its
    // own right and not because of its parent.
    EXPECT_TRUE(rig.view.closeButton().isVisible());
    for (QWidget* hidden :
         std::vector<QWidget*>{&rig.view.micButton(), &rig.view.typeButton(), &rig.view.advanceButton(),
                               &rig.view.yesButton(), &rig.view.noButton(), &rig.view.input()})
        EXPECT_FALSE(hidden->isVisible()) << hidden->accessibleName().toStdString();
    EXPECT_EQ(rig.view.accessibilityValue(), "");
    EXPECT_EQ(rig.view.accessibleName(), "Intern Orlek dialogue");
    EXPECT_EQ(rig.view.input().accessibleName(), "Reply to Intern Orlek");
    EXPECT_EQ(rig.view.input().placeholderText(), "type a reply, or click MIC");
}

TEST(DialogView, YAndNChooseWhileTypingButReturnOnlyAdvances) {
    ViewRig rig;
    rig.page("Decline standup?", ViewMode::choice, false);
    // Nothing of the page is revealed yet, so Return moves the text on and does not confirm the
    // selected answer. Y and N answer at once, with or without Shift.
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTest::keyClick(&rig.view, Qt::Key_Y, Qt::ShiftModifier);
    QTest::keyClick(&rig.view, Qt::Key_N);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"advance", "yes", "no"}));
}

TEST(DialogView, TabFlipsTheAnswerInAChoiceAndTheSelectionSurvivesIntoTheNext) {
    ViewRig rig;
    rig.page("Cancel that?", ViewMode::choice, true);
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    EXPECT_FALSE(rig.view.state().choiceYes);
    EXPECT_EQ(rig.view.focusWidget(), &rig.view) << "Tab moved the focus instead of flipping the answer";
    QTest::keyClick(&rig.view, Qt::Key_Return);
    rig.page("Done.", ViewMode::text, true);
    rig.page("Move it?", ViewMode::choice, true);
    QTest::keyClick(&rig.view, Qt::Key_Space);
    QTest::keyClick(&rig.view, Qt::Key_Right);
    QTest::keyClick(&rig.view, Qt::Key_Enter);
    QTest::keyClick(&rig.view, Qt::Key_Escape);
    // Tab turns yes into no, and Return confirms it. The text page in between leaves the selection
    // alone, so Space on the next choice gives no again; Right then flips it and Enter gives yes.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"no", "no", "yes", "escape"}));
    EXPECT_TRUE(rig.view.yesButton().isVisible());
    EXPECT_FALSE(rig.view.advanceButton().isVisible());
}

TEST(DialogView, ALetterGoesToTheInputRowButNotWithControlHeld) {
    ViewRig rig;
    rig.page("Anything else?", ViewMode::text, true);
    rig.view.setShowInput(true);
    EXPECT_TRUE(rig.view.input().isVisible());
    EXPECT_TRUE(rig.view.micButton().isVisible());
    QTest::keyClick(&rig.view, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(rig.view.input().text(), "");
    QTest::keyClick(&rig.view, Qt::Key_H);
    EXPECT_EQ(rig.view.input().text(), "h");
    // The first letter both lands in the row and moves the focus there, so the letters after it go
    // straight to the input.
    EXPECT_EQ(rig.view.focusWidget(), &rig.view.input());
    QTest::keyClicks(&rig.view.input(), "i");
    EXPECT_EQ(rig.view.input().text(), "hi");
}

TEST(DialogView, SubmitTrimsTheReplyAndIgnoresWhiteSpace) {
    ViewRig rig;
    rig.view.setShowInput(true);
    rig.view.input().setText("   ");
    QTest::keyClick(&rig.view.input(), Qt::Key_Return);
    EXPECT_TRUE(rig.calls.empty());
    // A reply of blanks is neither sent nor cleared; the text stays as typed.
    EXPECT_EQ(rig.view.input().text(), "   ");
    rig.view.input().setText("  decline it \n");
    QTest::keyClick(&rig.view.input(), Qt::Key_Return);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"submit decline it"});
    EXPECT_EQ(rig.view.input().text(), "");
}

TEST(DialogView, PressesOnTheBoxFollowTheLabelsItDraws) {
    ViewRig rig;
    rig.page("Hello", ViewMode::choice, true);
    rig.click({30, 50});   // the YES label grown by 6, outside its button
    rig.click({231, 80});  // the NO label likewise
    // With the page complete, a press that hits neither label counts as an advance, the third call
    // in the list below.
    rig.click({300, 100}); // neither
    rig.page("Hello", ViewMode::listening, true);
    EXPECT_EQ(rig.view.micButton().accessibleName(), "Stop listening");
    rig.click({359, 46}); // beside the type button
    rig.click({40, 120});
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"yes", "no", "advance", "type", "mic"}));
    rig.page("Hello", ViewMode::text, true);
    rig.view.setShowInput(true);
    EXPECT_EQ(rig.view.micButton().accessibleName(), "Microphone");
    // Puts the focus back on the box first, so that the input can have gained it only from the
    // click that follows.
    rig.view.setFocus();
    rig.click({40, 147});
    EXPECT_EQ(rig.view.focusWidget(), &rig.view.input());
}

TEST(DialogView, CharactersPerLineFitTheBoxAndNeverFallBelowTwelve) {
    ViewRig rig;
    const int wide = rig.view.charsPerLine();
    EXPECT_GE(wide, 20);
    // The box is now too narrow for twelve characters of this font, so the result is the lower
    // limit and not a measured count.
    rig.view.resize(120, 200);
    EXPECT_EQ(rig.view.charsPerLine(), 12);
}

TEST(DialogView, DrawsTheSteppedFrameTheTailAndTheChoiceMarker) {
    ViewRig rig;
    rig.page("One\nTwo\nThree", ViewMode::choice, true);
    rig.view.setPointerY(150);
    QImage image(rig.view.size(), QImage::Format_ARGB32_Premultiplied);
    // Starts from clear pixels, so an alpha of 0 below means that nothing was drawn there.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the background, which would
    // make the corner notch and the area beside the tail opaque.
    rig.view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString artifacts = QString::fromStdString((std::filesystem::current_path() / "test-artifacts").string());
    // The folder must exist before save(), which does not create it. The checks below read the
    // image in memory, not the saved file.
    std::filesystem::create_directories(artifacts.toStdString());
    image.save(artifacts + "/orlek-dialog-choice.png");
    const double scale = image.devicePixelRatio();
    auto at = [&](double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(4, 4).alpha(), 0) << "the notch of the stepped corner is empty";
    EXPECT_TRUE(near(at(10, 5), OrlekArt::frame()));
    EXPECT_TRUE(near(at(10, 7), OrlekArt::inset()));
    EXPECT_TRUE(near(at(100, 150), OrlekArt::paper()));
    // The tail's tip, right of the box at 200 − 150 = 50 points down.
    EXPECT_TRUE(near(at(462, 50), OrlekArt::frame()));
    // 20 points above the tip and still right of the box, where the tail has already narrowed
    // away.
    EXPECT_EQ(at(462, 30).alpha(), 0);
    // The YES label in the accent colour somewhere in its rectangle.
    bool accent = false;
    // Which pixels the letters cover depends on the font, so one match anywhere in x 34 to 123 and
    // y 103 to 127 is enough. The flag is in both loop conditions, so the search ends at the first
    // match.
    for (int x = 34; x < 124 && !accent; ++x)
        for (int y = 103; y < 128 && !accent; ++y)
            accent = near(at(x, y), OrlekArt::accent());
    EXPECT_TRUE(accent);
}

TEST(DialogView, TheFontFallsBackFromTinyFiveToTheFixedSystemFont) {
    // The choice goes by name and not by place in the list: Tiny5 is found after another font, and
    // Tiny5-Regular wins over Tiny5 when both are present.
    EXPECT_EQ(OrlekArt::fontFamily({"DejaVu Sans", "Tiny5"}), "Tiny5");
    EXPECT_EQ(OrlekArt::fontFamily({"Tiny5", "Tiny5-Regular"}), "Tiny5-Regular");
    EXPECT_EQ(OrlekArt::fontFamily({"DejaVu Sans"}), "");
    // The bundled file registers the family for this process.
    EXPECT_EQ(OrlekArt::font(22, resources()).family(), "Tiny5");
}
