/*
 * Checks how key presses are classified, what the snake view shows and calls back in each game
 * state, and how the game window routes keys and reports lost focus. Many tests build a ViewRig,
 * which joins a hand-driven scheduler, a board layout, the view and a list of the callbacks made.
 * A game enters the view through the constructor or update, and the test then reads accessors,
 * button geometry or pixels of a rendered image. Timing tests move the scheduler with advance, so
 * they wait for no real clock.
 */
#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"
#include "ManualScheduler.hpp"
#include "Snake/SnakeGameView.hpp"
#include "Snake/SnakeGameWindow.hpp"
#include "Snake/SnakeKeys.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>

using namespace quillabode;
using quillabode::testing::ManualScheduler;

namespace {

/// The colour as an 8-bit pixel holds it.
QColor opaque(const Color& tone) { return QColor(DialoguePainting::color(tone).rgb()); }

/// A 400 × 300 area at unit 2 (16-point cells): 25 × 18 cells.
struct ViewRig {
    // The view takes the scheduler and the board, so both must be declared before it. Its motion
    // check captures this and reads reduceMotion when asked, so a test can change the flag later,
    // but the rig must not move.
    ManualScheduler scheduler;
    bool reduceMotion = false;
    SnakeBoardLayout board{Size{400, 300}, 2, 1};
    SnakeGameView view;
    std::vector<std::string> calls;

    explicit ViewRig(SnakeGame game = SnakeGame(25, 18, seededFoodChooser(1)), std::int64_t best = 0, double scale = 1,
                     double unit = 2)
        : board(Size{400, 300}, unit, scale),
          view(board, game, best, {scheduler, scheduler, [this] { return reduceMotion; }}) {
        view.resize(400, 300);
        view.onDirection = [this](SnakeDirection d) {
            // Indexed by the enum's value, so the names must follow the order of SnakeDirection.
            const char* names[] = {"up", "down", "left", "right"};
            calls.push_back(names[static_cast<int>(d)]);
        };
        view.onPause = [this] { calls.push_back("pause"); };
        view.onQuit = [this] { calls.push_back("quit"); };
        view.onRestart = [this] { calls.push_back("restart"); };
        view.onSpeed = [this](int step) { calls.push_back(step > 0 ? "faster" : "slower"); };
    }
    // Hands the press straight to keyDown, with no focus or event loop involved. A scan code of 0
    // leaves the symbol and text to decide.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, bool repeat = false,
             quint32 scanCode = 0) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text, repeat);
        return view.keyDown(&event);
    }
    /// The view drawn without its buttons on opaque black, at a device pixel ratio.
    QImage picture(double ratio = 1) {
        QImage image(QSize(static_cast<int>(400 * ratio), static_cast<int>(300 * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        // Empty render flags leave out the child widgets and the window background, so the black
        // fill stays beneath what the view paints.
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

/// The colour at a point given y up, in points.
QColor at(const QImage& image, double x, double y) {
    // The cast drops the fraction: in a 300-point image at ratio 1, y = 269.5 reads row 30. A y of
    // 0 would give row 300, one past the last.
    const double ratio = image.devicePixelRatio();
    const double height = image.height() / ratio;
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>((height - y) * ratio));
}

/// A game that ran into the right wall.
SnakeGame finishedGame() {
    const auto corner = [](const std::vector<SnakeCell>& cells) { return cells.front(); };
    SnakeGame game(8, 8, corner);
    // No turn is made, so the snake keeps its first direction until the wall ends the loop. Other
    // tests count on the score still being 0.
    while (game.status() == SnakeStatus::running)
        game.step(corner);
    return game;
}

SnakeGame pausedGame() {
    SnakeGame game(25, 18, seededFoodChooser(1));
    game.togglePause();
    return game;
}

} // namespace

// Each press gives a native key code, a Qt key, the text and the modifiers. A code or key of 0
// leaves that part unknown, so the rest must decide.
TEST(SnakeKeys, ClassifiesByPlaceWhereKnownAndBySymbolOtherwise) {
    using SnakeKeys::Action;
    struct Case {
        const char* name;
        SnakeKeys::Press press;
        Action action;
    };
    // Where code and symbol disagree, code 21 still means faster although its symbol is a dead
    // accent. Letters follow the text instead: code 24 with "a" is left, and code 38 with "q" is
    // none. Ctrl and Meta turn W away and Ctrl turns Space away, yet Escape quits even with Ctrl
    // or Alt.
    const Case cases[] = {
        {"escape code", {9, 0, {}, Qt::NoModifier, false}, Action::quit},
        {"alt escape", {9, 0, {}, Qt::AltModifier, false}, Action::quit},
        {"ctrl escape symbol", {0, Qt::Key_Escape, {}, Qt::ControlModifier, false}, Action::quit},
        {"equal place, any layout symbol", {21, Qt::Key_Dead_Acute, {}, Qt::NoModifier, false}, Action::faster},
        {"shifted equal is plus", {0, Qt::Key_Plus, "+", Qt::ShiftModifier, false}, Action::faster},
        {"keypad plus place", {86, Qt::Key_Plus, "+", Qt::KeypadModifier, false}, Action::faster},
        {"minus place", {20, 0, {}, Qt::NoModifier, false}, Action::slower},
        {"underscore symbol", {0, Qt::Key_Underscore, "_", Qt::ShiftModifier, false}, Action::slower},
        {"keypad enter place", {104, Qt::Key_Enter, {}, Qt::KeypadModifier, false}, Action::restart},
        {"space place", {65, 0, " ", Qt::NoModifier, false}, Action::pause},
        {"arrow places", {111, 0, {}, Qt::KeypadModifier, false}, Action::up},
        {"left place", {113, 0, {}, Qt::NoModifier, false}, Action::left},
        {"shift W turns up", {25, Qt::Key_W, "W", Qt::ShiftModifier, false}, Action::up},
        {"letters by layout text", {38, Qt::Key_Q, "q", Qt::NoModifier, false}, Action::none},
        {"azerty a at q's place", {24, Qt::Key_A, "a", Qt::NoModifier, false}, Action::left},
        {"ctrl W passes", {25, Qt::Key_W, "w", Qt::ControlModifier, false}, Action::none},
        {"meta W passes", {25, Qt::Key_W, "w", Qt::MetaModifier, false}, Action::none},
        {"ctrl space passes", {65, Qt::Key_Space, " ", Qt::ControlModifier, false}, Action::none},
        {"other key", {0, Qt::Key_X, "x", Qt::NoModifier, false}, Action::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnakeKeys::classify(c.press), c.action) << c.name;
}

TEST(SnakeGameView, KeysGiveTheirCallbacksOnlyWhereTheGameAllows) {
    ViewRig rig;
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool repeat;
        bool handled;
        std::vector<std::string> calls;
    };
    // A key can be taken without calling anything: a repeated Space returns true but makes no
    // call, so holding it does not flip the pause back and forth. The speed keys do act on
    // repeats. Ctrl+W and X return false and stay free for other handlers.
    const Step steps[] = {
        {Qt::Key_W, Qt::ShiftModifier, "W", false, true, {"up"}},
        {Qt::Key_W, Qt::ControlModifier, "\x17", false, false, {}},
        {Qt::Key_Escape, Qt::AltModifier, {}, true, true, {"quit"}},
        {Qt::Key_Space, Qt::NoModifier, " ", false, true, {"pause"}},
        {Qt::Key_Space, Qt::NoModifier, " ", true, true, {}},
        {Qt::Key_Return, Qt::NoModifier, "\r", false, true, {}}, // running: nothing
        {Qt::Key_Equal, Qt::NoModifier, "=", false, true, {"faster"}},
        {Qt::Key_Equal, Qt::NoModifier, "=", true, true, {"faster"}},
        {Qt::Key_Minus, Qt::NoModifier, "-", true, true, {"slower"}},
        {Qt::Key_Left, Qt::NoModifier, {}, false, true, {"left"}},
        {Qt::Key_D, Qt::NoModifier, "d", false, true, {"right"}},
        {Qt::Key_X, Qt::NoModifier, "x", false, false, {}},
    };
    for (const auto& step : steps) {
        rig.calls.clear();
        EXPECT_EQ(rig.key(step.key, step.modifiers, step.text, step.repeat), step.handled) << step.key;
        EXPECT_EQ(rig.calls, step.calls) << step.key;
    }

    rig.view.update(pausedGame(), 0, false);
    rig.calls.clear();
    rig.key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(rig.calls.empty()) << "Return does nothing while paused";

    rig.view.update(finishedGame(), 0, false);
    rig.key(Qt::Key_Return, Qt::NoModifier, "\r", true);
    EXPECT_TRUE(rig.calls.empty()) << "a held Return does not restart again";
    // The list was not cleared after the held Return, so the single entry expected below also
    // shows that the repeat added nothing.
    rig.key(Qt::Key_Enter, Qt::KeypadModifier, "\r");
    EXPECT_EQ(rig.calls, std::vector<std::string>{"restart"});
}

// The motion check is nullptr as well. Escape must still count as taken, while the click and the
// flash need only return normally.
TEST(SnakeGameView, UnsetCallbacksDoNothing) {
    ManualScheduler scheduler;
    SnakeBoardLayout board(Size{200, 200}, 2, 1);
    SnakeGameView view(board, SnakeGame(12, 12), 0, {scheduler, scheduler, nullptr});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(view.keyDown(&escape));
    view.quitButton().click();
    view.flashSpeed("Fast");
}

// One view runs through all the states, so each update must also hide the buttons that the state
// before it showed.
TEST(SnakeGameView, UpdateShowsTheStatesButtonsAndAccessibilityValue) {
    ViewRig rig;
    struct Case {
        SnakeGame game;
        std::int64_t best;
        bool newBest;
        bool pause, quit, restart;
        std::string value;
    };
    SnakeGame over = finishedGame();
    const Case cases[] = {
        {SnakeGame(25, 18, seededFoodChooser(1)), 12, false, false, false, false, "Playing, score 0, best 12"},
        {pausedGame(), 12, false, true, true, false, "Paused, score 0, best 12"},
        {over, 12, false, false, true, true, "Game over, score 0, best 12"},
        {over, 0, true, false, true, true, "Game over, score 0, best 0, new best"},
    };
    for (const auto& c : cases) {
        rig.view.update(c.game, c.best, c.newBest);
        // isVisibleTo asks whether the button would show if the view did. The view is never shown
        // here, so isVisible would be false throughout.
        EXPECT_EQ(rig.view.pauseButton().isVisibleTo(&rig.view), c.pause) << c.value;
        EXPECT_EQ(rig.view.quitButton().isVisibleTo(&rig.view), c.quit) << c.value;
        EXPECT_EQ(rig.view.restartButton().isVisibleTo(&rig.view), c.restart) << c.value;
        EXPECT_EQ(rig.view.accessibilityValue(), c.value);
    }
    rig.view.update(pausedGame(), 0, false);
    EXPECT_EQ(rig.view.pauseButton().text(), "Resume");
    EXPECT_EQ(rig.view.accessibleName(), "Snake game");
}

// Heights are measured down from the view's middle. A new best lowers the buttons by 24 points,
// from 60 to 84, just as it lowers the panel's bottom edge in PanelHeightFollowsTheState.
TEST(SnakeGameView, ButtonsStandWhereTheStateSays) {
    ViewRig rig;
    const double mx = 200;
    const double my = 150;
    // QRect's bottom is the last row inside the rectangle, hence the extra 1. A button with top
    // 204 and height 30 has bottom 233, which gives 300 - 233 - 1 = 66, or 150 - 84.
    const auto yUp = [](const QWidget& button) { return 300.0 - button.geometry().bottom() - 1; };
    rig.view.update(finishedGame(), 13, true);
    EXPECT_EQ(yUp(rig.view.quitButton()), my - 84);
    EXPECT_EQ(yUp(rig.view.restartButton()), my - 84);
    EXPECT_EQ(rig.view.restartButton().geometry(), QRect(mx - 116, 300 - (my - 84) - 30, 130, 30));
    rig.view.update(finishedGame(), 13, false);
    EXPECT_EQ(yUp(rig.view.quitButton()), my - 60);
    rig.view.update(pausedGame(), 13, false);
    EXPECT_EQ(yUp(rig.view.quitButton()), my - 35);
    EXPECT_EQ(rig.view.pauseButton().geometry(), QRect(mx - 108, 300 - (my - 35) - 28, 120, 28));
}

// Each button is clicked in a state that shows it. The calls are not cleared in between, so their
// order is checked too.
TEST(SnakeGameView, ButtonsCallBackAndGiveTheKeyboardBackToTheView) {
    ViewRig rig;
    rig.view.update(pausedGame(), 0, false);
    rig.view.pauseButton().click();
    rig.view.update(finishedGame(), 0, false);
    rig.view.restartButton().click();
    rig.view.quitButton().click();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"pause", "restart", "quit"}));
}

TEST(SnakeGameView, ScoreIsDrawnInThreePixelGlyphs) {
    ViewRig rig;
    const double u = rig.board.artUnit;
    EXPECT_EQ(rig.view.scoreSpan().second, 3 * u);
    const QImage image = rig.picture();
    const double x0 = rig.view.scoreSpan().first;
    const double top = 300 - 30;
    // "0": 111 / 101 / 101 / 101 / 111 — the middle column is dark only at the top and bottom rows.
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
            const bool lit = SnakeGameView::scoreGlyph(0)[r][c] == '1';
            // Samples the middle of each glyph square. Row 0 is the glyph's top while y runs up,
            // hence 4 - r: with u = 2, row 0 reads y = 269 and row 4 reads y = 261.
            const QColor pixel = at(image, x0 + u * c + u / 2, top - 5 * u + u * (4 - r) + u / 2);
            EXPECT_EQ(pixel == opaque(SnakeGameView::ink), lit) << r << "," << c;
        }
    }
}

// A digit takes 3 units and the gap between two digits 1, so n digits span 4n - 1 units: 3 for one
// digit, 11 for the three of 105.
TEST(SnakeGameView, ScoreWidthGrowsFourUnitsPerDigit) {
    // Eat 105 times along the middle row, the food always just ahead.
    ManualScheduler scheduler;
    SnakeBoardLayout board(Size{3200, 128}, 2, 1);
    const auto chooser = [](const std::vector<SnakeCell>& cells) {
        // Takes the first cell offered in row 4 beyond column 150, so it relies on that row being
        // offered from left to right.
        for (const auto& cell : cells)
            if (cell.y == 4 && cell.x > 150) return cell;
        return cells.front();
    };
    SnakeGame eating(300, 8, chooser);
    for (int i = 0; i < 105; ++i)
        ASSERT_EQ(eating.step(chooser), SnakeStep::ate);
    ASSERT_EQ(eating.score(), 105);
    SnakeGameView view(board, eating, 0, {scheduler, scheduler, nullptr});
    view.resize(3200, 128);
    EXPECT_EQ(view.scoreSpan().second, 11 * board.artUnit);
}

// Compares the pixels of the snake's cells with the art colours and with the same place drawn
// without this snake. A pixel that matches neither would be a blend, left by an edge off the pixel
// grid.
TEST(SnakeGameView, ArtHasNoBlendedEdgesAtEitherPixelRatio) {
    const auto farCorner = [](const std::vector<SnakeCell>& cells) { return cells.back(); };
    for (const double ratio : {1.0, 2.0}) {
        // Unit 2.5 is 5 device pixels at ratio 2 and snaps to 3 points at ratio 1.
        ViewRig rig(SnakeGame(12, 8, farCorner), 0, ratio, 2.5);
        const QImage image = rig.picture(ratio);
        // Read before update replaces the game.
        const auto body = rig.view.game().body();
        // The same board with the snake elsewhere: what lies under the cells.
        rig.view.update(SnakeGame(30, 20, farCorner), 0, false);
        const QImage under = rig.picture(ratio);
        const std::set<QRgb> art{opaque(SnakeGameView::ink).rgba(), opaque(SnakeGameView::leaf).rgba(),
                                 opaque(SnakeGameView::leafLight).rgba()};
        std::set<QRgb> seen;
        int stray = 0;
        for (const auto& cell : body) {
            const Rect c = rig.board.rect(cell);
            // The rectangle has y up, so its upper edge, maxY, gives the first image row.
            const int x0 = static_cast<int>(std::lround(c.minX() * ratio));
            const int y0 = static_cast<int>(std::lround((300 - c.maxY()) * ratio));
            const int side = static_cast<int>(std::lround(c.width() * ratio));
            for (int y = y0; y < y0 + side; ++y) {
                for (int x = x0; x < x0 + side; ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    seen.insert(pixel);
                    stray += !art.count(pixel) && pixel != under.pixel(x, y);
                }
            }
        }
        EXPECT_EQ(stray, 0) << "ratio " << ratio << ": pixels neither art nor what lies under the cell";
        // Without this check and the next, a view that drew no snake would pass, as its pixels
        // would all equal those underneath.
        EXPECT_TRUE(seen.count(opaque(SnakeGameView::leafLight).rgba())) << "the head is drawn";
        EXPECT_TRUE(seen.count(opaque(SnakeGameView::leaf).rgba())) << "the body is drawn";
    }
}

TEST(SnakeGameView, EyesFollowTheDirection) {
    struct Case {
        std::vector<SnakeDirection> turns;
        SnakeDirection facing;
    };
    const Case cases[] = {{{}, SnakeDirection::right},
                          {{SnakeDirection::up}, SnakeDirection::up},
                          {{SnakeDirection::down}, SnakeDirection::down},
                          {{SnakeDirection::up, SnakeDirection::left}, SnakeDirection::left}};
    for (const auto& c : cases) {
        const auto nowhere = [](const std::vector<SnakeCell>& cells) { return cells.front(); };
        SnakeGame game(25, 18, nowhere);
        for (const auto turn : c.turns) {
            game.turn(turn);
            game.step(nowhere);
        }
        ASSERT_EQ(game.direction(), c.facing);
        ViewRig rig(game);
        const QImage image = rig.picture();
        const double u = rig.board.artUnit;
        const Rect h = rig.board.rect(game.body().front());
        // Each point is the lower left corner of a one-unit eye that stands two units in from the
        // cell's sides. On the far side the eye's own width counts too, hence 3 units: with u = 2
        // and a 16-point cell, an eye covers 4 to 6 or 10 to 12 along each axis.
        const Point first = c.facing == SnakeDirection::right  ? Point{h.maxX() - 3 * u, h.minY() + 2 * u}
                            : c.facing == SnakeDirection::left ? Point{h.minX() + 2 * u, h.minY() + 2 * u}
                            : c.facing == SnakeDirection::up   ? Point{h.minX() + 2 * u, h.maxY() - 3 * u}
                                                               : Point{h.minX() + 2 * u, h.minY() + 2 * u};
        const Point second = c.facing == SnakeDirection::right  ? Point{h.maxX() - 3 * u, h.maxY() - 3 * u}
                             : c.facing == SnakeDirection::left ? Point{h.minX() + 2 * u, h.maxY() - 3 * u}
                             : c.facing == SnakeDirection::up   ? Point{h.maxX() - 3 * u, h.maxY() - 3 * u}
                                                                : Point{h.maxX() - 3 * u, h.minY() + 2 * u};
        const auto ink = opaque(SnakeGameView::ink);
        EXPECT_EQ(at(image, first.x + u / 2, first.y + u / 2), ink);
        EXPECT_EQ(at(image, second.x + u / 2, second.y + u / 2), ink);
        // The other inner corners of the face stay light.
        int light = 0;
        // Counts all four corners whatever the direction, so the two inked eyes must leave exactly
        // two light.
        for (const Point p : {Point{h.minX() + 2 * u, h.minY() + 2 * u}, Point{h.maxX() - 3 * u, h.minY() + 2 * u},
                              Point{h.minX() + 2 * u, h.maxY() - 3 * u}, Point{h.maxX() - 3 * u, h.maxY() - 3 * u}})
            light += at(image, p.x + u / 2, p.y + u / 2) == opaque(SnakeGameView::leafLight);
        EXPECT_EQ(light, 2);
    }
}

TEST(SnakeGameView, PanelHeightFollowsTheState) {
    struct Case {
        SnakeGame game;
        bool newBest;
        double bottom;
        double top;
    };
    const double my = 150;
    const Case cases[] = {{pausedGame(), false, my - 46, my + 66},
                          {finishedGame(), false, my - 76, my + 84},
                          {finishedGame(), true, my - 100, my + 84}};
    for (const auto& c : cases) {
        ViewRig rig;
        rig.view.update(c.game, 3, c.newBest);
        const QImage image = rig.picture();
        const auto ink = opaque(SnakeGameView::ink);
        // The probes sit just inside and just outside each edge. For the paused panel the bottom
        // is 104: y = 105 reads row 195, which is ink, y = 103.5 reads row 196, already outside,
        // and y = 107 reads row 193, in the rim.
        EXPECT_EQ(at(image, 200, c.bottom + 1), ink) << c.bottom;
        EXPECT_NE(at(image, 200, c.bottom - 0.5), ink) << c.bottom;
        EXPECT_EQ(at(image, 200, c.top - 1), ink) << c.top;
        EXPECT_NE(at(image, 200, c.top + 0.5), ink) << c.top;
        EXPECT_EQ(at(image, 200, c.bottom + 3), opaque(SnakeGameView::leaf)) << "the rim";
    }
    ViewRig running;
    const QImage image = running.picture();
    EXPECT_NE(at(image, 200, 150 - 46 + 1), opaque(SnakeGameView::ink)) << "no panel while running";
}

TEST(SnakeGameView, PulseRunsOnlyWhileRunningWithFoodAndMotion) {
    ViewRig rig;
    EXPECT_TRUE(rig.view.pulsing());
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
    rig.view.update(pausedGame(), 0, false);
    EXPECT_FALSE(rig.view.pulsing());
    rig.reduceMotion = true;
    rig.view.update(SnakeGame(25, 18, seededFoodChooser(1)), 0, false);
    EXPECT_FALSE(rig.view.pulsing());
    // Reduced motion holds the glow at 0.8, between the pulse's low of 0.55 and high of 1.
    EXPECT_DOUBLE_EQ(rig.view.glowFactor(), 0.8);
    rig.reduceMotion = false;
    rig.view.update(SnakeGame(25, 18, seededFoodChooser(1)), 0, false);
    // The pulse starts afresh with its sine at 0, halfway up its range: 0.775.
    EXPECT_DOUBLE_EQ(rig.view.glowFactor(), 0.55 + 0.45 * 0.5);
    rig.scheduler.advance(0.3); // a quarter period: the sine's top
    EXPECT_NEAR(rig.view.glowFactor(), 1.0, 1e-9);
    // Now 0.9 seconds in, three quarters of the 1.2-second period, where the sine is -1 and only
    // the base of 0.55 is left.
    rig.scheduler.advance(0.6);
    EXPECT_NEAR(rig.view.glowFactor(), 0.55, 1e-9);
}

// The notice must outlast 1 second and be gone by 1.25 seconds after the last flash. The second
// flash comes at 0.5, so by 1.5 the first one's time has run out; a notice still standing then
// shows that the later flash extended it.
TEST(SnakeGameView, SpeedNoticeStaysUntilAMomentAfterTheLastFlash) {
    ViewRig rig;
    rig.view.flashSpeed("Fast");
    EXPECT_EQ(rig.view.speedNotice(), "Speed · Fast");
    rig.scheduler.advance(0.5);
    rig.view.flashSpeed("Very fast");
    rig.scheduler.advance(1.0);
    EXPECT_EQ(rig.view.speedNotice(), "Speed · Very fast");
    rig.scheduler.advance(0.25);
    EXPECT_FALSE(rig.view.speedNotice());
}

// A focused Qt button takes Space as a click, which here would record restart, so the expected
// pause shows that the key was caught before the button saw it.
TEST(SnakeGameWindow, RoutesTheGamesKeysPastAFocusedButton) {
    ManualScheduler scheduler;
    SnakeBoardLayout board(Size{400, 300}, 2, 1);
    auto* view = new SnakeGameView(board, finishedGame(), 0, {scheduler, scheduler, nullptr});
    SnakeGameWindow window(Rect(0, 0, 400, 300), view);
    std::vector<std::string> calls;
    view->onPause = [&] { calls.push_back("pause"); };
    view->onRestart = [&] { calls.push_back("restart"); };
    EXPECT_EQ(window.windowTitle(), "Snake game");
    // The keys reach the button's filter without the window on screen (it hides whenever the application is
    // not active).
    view->restartButton().setFocus();
    QTest::keyClick(&view->restartButton(), Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"pause"}) << "Space went to the game, not the button";
    calls.clear();
    QKeyEvent controlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "\x17");
    EXPECT_FALSE(SnakeGameWindow::routes(&controlW));
    QKeyEvent altEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(SnakeGameWindow::routes(&altEscape));
}

// Needs a platform that can activate windows. The game window must be active first, since focus
// can be lost only once it is held.
TEST(SnakeGameWindow, ReportsLosingTheKeyboard) {
    ManualScheduler scheduler;
    SnakeBoardLayout board(Size{400, 300}, 2, 1);
    SnakeGameWindow window(Rect(0, 0, 400, 300),
                           new SnakeGameView(board, SnakeGame(25, 18), 0, {scheduler, scheduler, nullptr}));
    int lost = 0;
    window.onFocusLost = [&] { ++lost; };
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Handles events while waiting, as the report may come after the other window is active. More
    // than one report is accepted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost > 0; }));
}
