/*
 * Draws the snake board with its score, notices and end panel, and turns keys and button clicks
 * into callbacks without applying any game rule itself. It works from its own copy of the game,
 * which update() replaces after each change; update() also sets the buttons, focus and
 * accessibility value and asks for a repaint. paintEvent() then paints everything from that copy,
 * back to front, in coordinates whose y grows upwards. While a game with food runs, a repeating
 * timer repaints the area around the food to make it glow.
 */
#include "Snake/SnakeGameView.hpp"

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Foundation/Clock.hpp"
#include "Snake/SnakeKeys.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillabode {

namespace {

using DialoguePainting::color;

// Indexed by digit, then by row from the top down, then by column. A '1' becomes one filled square
// of the art unit in paintEvent(), which relies on the size of five rows by three columns.
constexpr const char* glyphs[10][5] = {{"111", "101", "101", "101", "111"}, {"010", "110", "010", "010", "111"},
                                       {"111", "001", "111", "100", "111"}, {"111", "001", "111", "001", "111"},
                                       {"101", "101", "111", "001", "001"}, {"111", "100", "111", "001", "111"},
                                       {"111", "100", "111", "101", "111"}, {"111", "001", "010", "010", "010"},
                                       {"111", "101", "111", "101", "111"}, {"111", "101", "111", "001", "111"}};

Color blend(const Color& from, const Color& to, double fraction) {
    return Color{from.red + (to.red - from.red) * fraction, from.green + (to.green - from.green) * fraction,
                 from.blue + (to.blue - from.blue) * fraction};
}

DialoguePalette buttonPalette() {
    return DialoguePalette{SnakeGameView::ink, SnakeGameView::paper, SnakeGameView::leaf,
                           blend(SnakeGameView::paper, SnakeGameView::leaf, 0.12), SnakeGameView::ink};
}

// A negative inset moves all four edges outwards, so the width and height each grow by twice the
// amount.
Rect grown(const Rect& rect, double by) { return rect.insetBy(-by, -by); }

class SnakeGameAccessible final : public QAccessibleWidget {
public:
    explicit SnakeGameAccessible(SnakeGameView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    QString text(QAccessible::Text kind) const override {
        // The value is built when it is asked for, so a screen reader gets the present state and
        // score; other kinds of text keep Qt's own answer.
        if (kind == QAccessible::Value)
            return QString::fromStdString(static_cast<SnakeGameView*>(widget())->accessibilityValue());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    // Qt offers the factory other objects as well; returning null for those lets it go on to its
    // other factories.
    if (auto* view = dynamic_cast<SnakeGameView*>(object)) return new SnakeGameAccessible(view);
    return nullptr;
}

/// Paints in the view's y-up coordinates; pixel art without antialiasing.
class Canvas {
public:
    Canvas(QPainter& painter, double height) : painter_(painter), height_(height) {}

    void fill(const Rect& rect, const Color& tone, double alpha = 1) {
        painter_.fillRect(DialoguePainting::flipped(rect, height_), color(tone, alpha));
    }
    /// The stepped rectangle as three bands that do not overlap, so a translucent fill is even.
    void stepped(const Rect& rect, double cut, const Color& tone, double alpha = 1) {
        if (rect.width() <= 0 || rect.height() <= 0) return;
        // The cut is held to half the shorter side, or the bands would cross. A rectangle of 10 by
        // 4 with a cut of 3 uses 2: the middle band has no height, and the two others are 6 by 2.
        const double c = std::max(0.0, std::min({cut, rect.width() / 2, rect.height() / 2}));
        const QColor shade = color(tone, alpha);
        painter_.fillRect(
            DialoguePainting::flipped(Rect(rect.minX(), rect.minY() + c, rect.width(), rect.height() - 2 * c), height_),
            shade);
        // Without a cut the middle band is already the whole rectangle.
        if (c <= 0) return;
        painter_.fillRect(
            DialoguePainting::flipped(Rect(rect.minX() + c, rect.minY(), rect.width() - 2 * c, c), height_), shade);
        painter_.fillRect(
            DialoguePainting::flipped(Rect(rect.minX() + c, rect.maxY() - c, rect.width() - 2 * c, c), height_), shade);
    }
    /// Text centred at (x, y), measured with its font and antialiased.
    Rect textRect(const QString& text, const QFont& font, double x, double y) const {
        const QFontMetricsF metrics(font);
        const double w = metrics.horizontalAdvance(text);
        const double h = metrics.height();
        return Rect(x - w / 2, y - h / 2, w, h);
    }
    void text(const QString& text, const QFont& font, double x, double y, const Color& tone, double alpha = 1) {
        const Rect rect = textRect(text, font, x, y);
        // Saving and restoring the painter keeps antialiasing, font and pen to this text, so the
        // pixel art drawn after it stays sharp.
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setRenderHint(QPainter::TextAntialiasing, true);
        painter_.setFont(font);
        painter_.setPen(color(tone, alpha));
        painter_.drawText(DialoguePainting::flipped(rect, height_), Qt::AlignCenter | Qt::TextSingleLine, text);
        painter_.restore();
    }
    void plated(const QString& words, const QFont& font, double x, double y) {
        const Rect rect = textRect(words, font, x, y);
        // The plate goes 12 beyond the text on the left and right and 5 above and below, so words
        // of 100 by 15 get a plate of 124 by 25.
        stepped(Rect(rect.minX() - 12, rect.minY() - 5, rect.width() + 24, rect.height() + 10), 3, SnakeGameView::paper,
                0.96);
        text(words, font, x, y, SnakeGameView::ink);
    }

private:
    QPainter& painter_;
    double height_;
};

QFont systemFont(int size, QFont::Weight weight) {
    QFont font;
    // Sized in pixels and not points, because the panel and the lines of text sit at fixed pixel
    // offsets.
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

SnakeGameView::SnakeGameView(const SnakeBoardLayout& board, const SnakeGame& game, std::int64_t best,
                             Environment environment, QWidget* parent)
    : QWidget(parent), board_(board), game_(game), best_(best), env_(std::move(environment)),
      pulseStart_(env_.clock.now()), lifetime_(this) {
    // The factory is global to the process, so a static initialiser installs it once, however many
    // games are opened.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    // The backdrop can be translucent, so Qt must not be told that painting covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Snake game"));
    setAccessibleDescription(QStringLiteral(
        "Arrow keys or W A S D to move. Plus and minus change speed. Space to pause or resume. Escape to quit."));

    const auto palette = buttonPalette();
    pause_ = new DialogueButton(QStringLiteral("Resume"), DialogueButton::Treatment::primary, this);
    quit_ = new DialogueButton(QStringLiteral("Quit"), DialogueButton::Treatment::quiet, this);
    restart_ = new DialogueButton(QStringLiteral("Play again"), DialogueButton::Treatment::primary, this);
    for (auto* button : {pause_, quit_, restart_}) {
        button->setDialoguePalette(palette);
        button->update();
    }
    connect(pause_, &QAbstractButton::clicked, this, [this] { togglePause(); });
    connect(quit_, &QAbstractButton::clicked, this, [this] { leave(); });
    connect(restart_, &QAbstractButton::clicked, this, [this] { playAgain(); });
    restart_->hide();
    // Has to follow the creation of the three buttons, since it sets their text, visibility and
    // places.
    update(game, best, false);
}

SnakeGameView::~SnakeGameView() = default;

bool SnakeGameView::finished() const {
    return game_.status() == SnakeStatus::gameOver || game_.status() == SnakeStatus::won;
}

void SnakeGameView::setBackdropDim(double dim) {
    backdropDim_ = dim;
    // Named with its class because this view's own update() hides the one that asks for a repaint.
    QWidget::update();
}

void SnakeGameView::update(const SnakeGame& game, std::int64_t best, bool newBest) {
    // The copy and both best values are replaced first, as everything below, down to the layout
    // and the glow, reads them.
    game_ = game;
    best_ = best;
    newBest_ = newBest;
    const SnakeStatus status = game_.status();
    const bool paused = status == SnakeStatus::paused;
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    pause_->setVisible(paused);
    // Quit shows in every state but running, next to Resume when paused or Play again when
    // finished.
    quit_->setVisible(status != SnakeStatus::running);
    restart_->setVisible(finished());

    // The keyboard loop: the view, the state's button, Quit, and back to the view.
    if (paused) {
        setTabOrder(this, pause_);
        setTabOrder(pause_, quit_);
    } else if (finished()) {
        setTabOrder(this, restart_);
        setTabOrder(restart_, quit_);
    }

    // A button that has just been hidden may still hold the focus; giving it to the view lets keys
    // reach keyDown(). Visibility is asked relative to the window, so the answer does not depend
    // on the window being on screen.
    if (QWidget* focused = window()->focusWidget(); focused && focused != this && !focused->isVisibleTo(window()))
        setFocus(Qt::OtherFocusReason);

    // The text and event are built just when an accessibility client is listening, since this runs
    // on every step.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, QString::fromStdString(accessibilityValue()));
        QAccessible::updateAccessibility(&event);
    }
    layoutButtons();
    QWidget::update();
    updatePulse();
}

std::string SnakeGameView::accessibilityValue() const {
    std::string state;
    switch (game_.status()) {
    case SnakeStatus::running: state = "Playing"; break;
    case SnakeStatus::paused: state = "Paused"; break;
    case SnakeStatus::gameOver: state = "Game over"; break;
    case SnakeStatus::won: state = "Board cleared"; break;
    }
    // Gives, for example, "Paused, score 7, best 12", with ", new best" added after a record.
    state += ", score " + std::to_string(game_.score()) + ", best " + std::to_string(best_);
    if (newBest_) state += ", new best";
    return state;
}

void SnakeGameView::flashSpeed(const std::string& title) {
    speedNotice_ = "Speed · " + title;
    // Clears the text and repaints as well, since a paused game has no steps or glow that would
    // wipe the old plate away.
    speedNoticeWork_ = env_.scheduler.after(speedNoticeSeconds, lifetime_.weakly([](SnakeGameView& view) {
        view.speedNotice_.reset();
        view.QWidget::update();
    }));
    QWidget::update();
}

void SnakeGameView::updatePulse() {
    // The glow needs a running game, food on the board and no wish for reduced motion. That wish
    // is read here, so a change stops or starts the timer at the next update().
    const bool wanted =
        game_.status() == SnakeStatus::running && game_.food() && !(env_.reduceMotion && env_.reduceMotion());
    if (!wanted) {
        pulseTimer_.cancel();
        return;
    }
    // A timer that already runs is left alone, or each step of the snake would set its rhythm
    // back.
    if (pulseTimer_.isActive()) return;
    pulseTimer_ = env_.scheduler.every(pulseInterval, lifetime_.weakly([](SnakeGameView& view) {
        const auto& food = view.game_.food();
        if (!food) return;
        const double u = view.board_.artUnit;
        // The widest glow layer reaches 2 art units beyond the cell: the food is inset by 1 and
        // the layer grown by 3. Repainting 4 units around covers it with room to spare.
        const Rect area = grown(view.board_.rect(*food), 4 * u);
        view.QWidget::update(DialoguePainting::flipped(area, view.height()).toAlignedRect());
    }),
                                       TimerPrecision::precise);
}

double SnakeGameView::glowFactor() const {
    // A fixed strength for reduced motion, inside the range of the moving glow.
    if (env_.reduceMotion && env_.reduceMotion()) return 0.8;
    const double t = env_.clock.now() - pulseStart_;
    // Swings between 0.55 and 1 every 1.2 seconds: 0.775 at the start, 1 after 0.3 seconds and
    // 0.55 after 0.9. It follows the clock and not a count of frames, so late repaints do not slow
    // it.
    return (std::sin(2 * std::numbers::pi * t / 1.2) * 0.5 + 0.5) * 0.45 + 0.55;
}

// Clamping keeps the index inside the table: 12 would give the glyph of 9.
const char* const* SnakeGameView::scoreGlyph(int digit) { return glyphs[std::clamp(digit, 0, 9)]; }

std::pair<double, double> SnakeGameView::scoreSpan() const {
    const double u = board_.artUnit;
    const auto digits = static_cast<double>(std::to_string(game_.score()).size());
    // Each digit takes three columns and a gap, less the gap after the last, so two digits are 7
    // units wide.
    const double w = u * (4 * digits - 1);
    // Rounded down to a whole art unit to keep the digits on the pixel grid. With a unit of 3, a
    // view 800 wide and two digits, 389.5 becomes 387.
    const double x0 = u * std::floor((width() / 2.0 - w / 2) / u);
    return {x0, w};
}

void SnakeGameView::layoutButtons() {
    const double mx = width() / 2.0;
    const double my = height() / 2.0;
    const double h = height();
    const bool over = finished();
    // These distances follow the panel that paintEvent() draws: its bottom lies 46, 76 or 100
    // below the middle, and the buttons' bottoms at 35, 60 or 84. Change the two together.
    const double d = over ? (newBest_ ? 84 : 60) : 35;
    // Needs no case for a paused game, as Play again is hidden then.
    const double e = newBest_ ? 84 : 60;
    pause_->setGeometry(DialoguePainting::flipped(Rect(mx - 108, my - 35, 120, 28), h).toRect());
    quit_->setGeometry(DialoguePainting::flipped(Rect(mx + 20, my - d, 92, 30), h).toRect());
    restart_->setGeometry(DialoguePainting::flipped(Rect(mx - 116, my - e, 130, 30), h).toRect());
}

void SnakeGameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buttons are placed by hand from the view's middle, with no Qt layout to move them.
    layoutButtons();
}

void SnakeGameView::ensureGrid() {
    const double ratio = devicePixelRatioF();
    if (!grid_.isNull()) return;
    // Sized in device pixels, so 800 at a ratio of 1.5 gives 1200. At least 1 each way, because a
    // view without size would give a null image that cannot be painted on.
    grid_ = QImage(QSize(std::max(1, static_cast<int>(std::ceil(width() * ratio))),
                         std::max(1, static_cast<int>(std::ceil(height() * ratio)))),
                   QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that it draws in the view's own coordinates and not in
    // device pixels.
    grid_.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    grid_.fill(Qt::transparent);
    QPainter painter(&grid_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor dot = color(paper, 0.16);
    const double u = board_.artUnit;
    const double h = height();
    for (std::int64_t row = 0; row < board_.rows; ++row) {
        for (std::int64_t column = 0; column < board_.columns; ++column) {
            const Rect cell = board_.rect(SnakeCell{column, row});
            // One art unit in the cell's lower left corner, which marks the grid without filling
            // it.
            painter.fillRect(DialoguePainting::flipped(Rect(cell.minX(), cell.minY(), u, u), h), dot);
        }
    }
}

void SnakeGameView::paintEvent(QPaintEvent* event) {
    // The glow's repaints cover a few cells: the rest of a long snake is skipped, not drawn clipped.
    const QRectF dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Replaces the pixels, alpha included, where blending would darken a translucent backdrop with
    // each repaint. Normal blending has to be set again before the art is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), color(ink, backdropDim_));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas canvas(painter, height());
    const double u = board_.artUnit;
    const double mx = width() / 2.0;
    const double my = height() / 2.0;
    const double maxY = height();

    ensureGrid();
    painter.drawImage(QPointF(0, 0), grid_);

    // The border: a band one art pixel wide just inside the board's frame.
    const Rect frame = board_.frame;
    canvas.fill(Rect(frame.minX(), frame.minY(), frame.width(), u), ink, 0.35);
    canvas.fill(Rect(frame.minX(), frame.maxY() - u, frame.width(), u), ink, 0.35);
    // The side bands stop one unit short at both ends: overlapping the top and bottom bands would
    // make the corners darker at this opacity.
    canvas.fill(Rect(frame.minX(), frame.minY() + u, u, frame.height() - 2 * u), ink, 0.35);
    canvas.fill(Rect(frame.maxX() - u, frame.minY() + u, u, frame.height() - 2 * u), ink, 0.35);

    // The score in the pixel font, on a plate.
    {
        const std::string digits = std::to_string(game_.score());
        const auto [x0, w] = scoreSpan();
        const double top = maxY - 30;
        // The plate leaves 10 at each side of the digits and 7 above and below them.
        canvas.stepped(Rect(x0 - 10, top - 5 * u - 7, w + 20, 5 * u + 14), 3, paper, 0.96);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const char* const* glyph = scoreGlyph(digits[i] - '0');
            // Glyph rows run downwards while y grows upwards, hence 4 - r: row 0 is one unit below
            // the top and row 4 five units below.
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c)
                    if (glyph[r][c] == '1')
                        canvas.fill(Rect(x0 + u * (4 * static_cast<double>(i) + c), top - 5 * u + u * (4 - r), u, u),
                                    ink);
        }
    }

    const QFont small = systemFont(12, QFont::Medium);
    // Centred 22 below the digits. With an art unit of 3 that is 30 + 15 + 22 = 67 under the
    // view's top edge.
    if (speedNotice_) canvas.plated(QString::fromStdString(*speedNotice_), small, mx, maxY - 30 - 5 * u - 22);
    canvas.plated(QString::fromUtf8(helpLine), small, mx, 23);

    if (const auto& food = game_.food()) {
        const Rect r = board_.rect(*food).insetBy(u, u);
        const double p = glowFactor();
        // The three glow layers go from widest to narrowest and share one strength, so they
        // brighten and fade as one; the food itself is opaque and covers their middle.
        canvas.stepped(grown(r, 3 * u), 2 * u, paper, p * 0.55);
        canvas.stepped(grown(r, 2 * u), 2 * u, glowColor, p * 0.35);
        canvas.stepped(grown(r, u), u, glowColor, p * 0.55);
        canvas.stepped(r, u, ink);
        canvas.stepped(r.insetBy(u, u), u, foodColor);
        // The leaf starts at the food's middle and straddles its top edge, half of it on the food
        // and half above.
        canvas.fill(Rect(r.midX(), r.maxY() - u, 2 * u, 2 * u), leafLight);
    }

    const auto& body = game_.body();
    // Goes from the tail to the head, which is the first cell of the body, so the head is painted
    // last.
    for (auto cell = body.rbegin(); cell != body.rend(); ++cell) {
        const Rect c = board_.rect(*cell);
        const bool head = cell + 1 == body.rend();
        if (!DialoguePainting::flipped(c, height()).intersects(dirty)) continue;
        canvas.stepped(c, u, ink);
        canvas.stepped(c.insetBy(u, u), u, head ? leafLight : leaf);
        // The rest of the loop draws the two eyes, which the head alone has.
        if (!head) continue;
        Point first;
        Point second;
        // Both eyes sit near the edge the snake is heading for. The offsets are 2 from a left or
        // lower edge but 3 from a right or upper one, because a square is placed by its lower left
        // corner; either way a gap of 2 units is left.
        switch (game_.direction()) {
        case SnakeDirection::right:
            first = {c.maxX() - 3 * u, c.minY() + 2 * u};
            second = {c.maxX() - 3 * u, c.maxY() - 3 * u};
            break;
        case SnakeDirection::left:
            first = {c.minX() + 2 * u, c.minY() + 2 * u};
            second = {c.minX() + 2 * u, c.maxY() - 3 * u};
            break;
        case SnakeDirection::up:
            first = {c.minX() + 2 * u, c.maxY() - 3 * u};
            second = {c.maxX() - 3 * u, c.maxY() - 3 * u};
            break;
        case SnakeDirection::down:
            first = {c.minX() + 2 * u, c.minY() + 2 * u};
            second = {c.maxX() - 3 * u, c.minY() + 2 * u};
            break;
        }
        canvas.fill(Rect(first.x, first.y, u, u), ink);
        canvas.fill(Rect(second.x, second.y, u, u), ink);
    }

    // All that follows is the panel for a paused or finished game, which would cover the board
    // during play.
    if (game_.status() == SnakeStatus::running) return;
    const bool over = finished();
    // The panel grows downwards from 112 to 160 high for the extra line of a finished game and its
    // lower buttons, and to 184 for a new best.
    Rect panel = over ? (newBest_ ? Rect(mx - 152, my - 100, 304, 184) : Rect(mx - 152, my - 76, 304, 160))
                      : Rect(mx - 152, my - 46, 304, 112);
    // Four layers from the back: a faint shadow shifted right and down, then ink, leaf and paper,
    // each 2 further in, which leaves two thin rims around the paper.
    canvas.stepped(panel.offsetBy(2, -3), 6, ink, 0.18);
    canvas.stepped(panel, 6, ink);
    canvas.stepped(panel.insetBy(2, 2), 5, leaf);
    canvas.stepped(panel.insetBy(4, 4), 4, paper);
    const QString title = game_.status() == SnakeStatus::won        ? QStringLiteral("Board cleared")
                          : game_.status() == SnakeStatus::gameOver ? QStringLiteral("Game over")
                                                                    : QStringLiteral("Paused");
    canvas.text(title, systemFont(22, QFont::DemiBold), mx, my + 33, ink);
    const QString line =
        over ? QStringLiteral("Score %1  ·  Best %2").arg(game_.score()).arg(best_) : QStringLiteral("Space to resume");
    canvas.text(line, systemFont(13, QFont::Normal), mx, my + 4, ink);
    if (!over) return;
    if (newBest_) canvas.text(QStringLiteral("New best"), systemFont(12, QFont::DemiBold), mx, my - 17, ink);
    // Moves from 18 to 35 below the middle when "New best" takes the place at 17.
    canvas.text(QStringLiteral("Return to play again  ·  Esc to quit"), systemFont(11, QFont::Normal), mx,
                newBest_ ? my - 35 : my - 18, ink, 0.6);
}

// Returns whether the key belongs to the game, not whether it did anything: a repeat of the pause
// key is used up without effect and so does not travel on to other widgets.
bool SnakeGameView::keyDown(QKeyEvent* event) {
    using SnakeKeys::Action;
    const auto press = SnakeKeys::Press::from(*event);
    const Action action = SnakeKeys::classify(press);
    const auto call = [](const std::function<void()>& callback) {
        if (callback) callback();
    };
    switch (action) {
    case Action::none: return false;
    case Action::quit: call(onQuit); return true;
    case Action::faster:
    case Action::slower:
        // Repeats are let through here, so holding the key goes on changing the speed.
        if (onSpeed) onSpeed(action == Action::faster ? 1 : -1);
        return true;
    case Action::restart:
        // The restart key does nothing during play or while held down, so a running game is not
        // lost to it.
        if (!press.autoRepeat && finished()) call(onRestart);
        return true;
    case Action::pause:
        // A held key would otherwise flip between paused and running with each repeat.
        if (!press.autoRepeat) call(onPause);
        return true;
    default:
        // All remaining actions are taken for directions, so a new kind of action needs a case of
        // its own above.
        if (onDirection) onDirection(SnakeKeys::direction(action));
        return true;
    }
}

void SnakeGameView::keyPressEvent(QKeyEvent* event) {
    if (keyDown(event)) {
        event->accept();
        return;
    }
    // Qt's own handler ignores keys it does not know, which passes them on to the parent widget.
    QWidget::keyPressEvent(event);
}

void SnakeGameView::togglePause() {
    if (onPause) onPause();
    // The clicked button may be hidden by now; with the focus back on the view, the arrow keys
    // steer at once.
    setFocus(Qt::OtherFocusReason);
}

void SnakeGameView::leave() {
    // Nothing is touched after the callback, and no focus is taken back, since quitting closes the
    // window around this view.
    if (onQuit) onQuit();
}

void SnakeGameView::playAgain() {
    if (onRestart) onRestart();
    // The new game is steered from the view, so the keyboard has to leave the button that started
    // it.
    setFocus(Qt::OtherFocusReason);
}

} // namespace quillabode
