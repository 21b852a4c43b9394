/*
 * Paints the dialog box and turns clicks, keys and button presses into the owner's callbacks.
 * Setters write into one shared state; those that can change the available actions run
 * syncActions, which applies the rules' answer to the child buttons and calls layOut to place them
 * over the painted labels. Painting, hit testing and placement all ask layout() anew, so they
 * share one geometry. Input takes the opposite path: the rules in orlek judge it against the
 * state, and the result goes to a callback, which is skipped while unset.
 */
#include "Intern/DialogView.hpp"

#include "Intern/OrlekArt.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace quillabode {

namespace {

QRectF toQt(const Rect& rect) { return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()); }

template <std::size_t N> QPolygonF polygon(const std::array<Point, N>& points) {
    QPolygonF result;
    for (const Point& p : points)
        result << QPointF(p.x, p.y);
    return result;
}

void fill(QPainter& painter, const QPolygonF& shape, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(shape);
}

// Mixes each channel in a straight line: red 0.2 towards 0.6 by 0.25 gives 0.3. Alpha is not
// mixed, so the result is opaque.
QColor blended(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

DialogActionButton::DialogActionButton(const QString& title, const QString& help, QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setLabel(title, help);
}

void DialogActionButton::setLabel(const QString& title, const QString& help) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(help);
}

void DialogActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The title doubles as the switch for the cross, so the text given in DialogView's constructor
    // must stay equal to this one.
    if (text() == "Close conversation") {
        const int cx = static_cast<int>(std::floor(width() / 2.0));
        const int cy = static_cast<int>(std::floor(height() / 2.0));
        // Five 2 by 2 squares run along each diagonal, the middle one shared. In a button 20 wide
        // the centre is 10, so they cover columns 5 to 14.
        for (int i = -4; i <= 4; i += 2) {
            painter.fillRect(QRect(cx + i - 1, cy + i - 1, 2, 2), OrlekArt::ink());
            painter.fillRect(QRect(cx + i - 1, cy - i - 1, 2, 2), OrlekArt::ink());
        }
    }
    if (isDown() || hasFocus()) {
        painter.setPen(QPen(OrlekArt::accent(), 2));
        painter.setBrush(Qt::NoBrush);
        // Pulled in by 1 because the pen, 2 wide, straddles its line: at width 60 the line runs
        // from 1 to 59 and the stroke fills 0 to 60.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void DialogActionButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void DialogActionButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

DialogView::DialogView(QFont font, QWidget* parent) : QWidget(parent), font_(std::move(font)) {
    resize(470, 200);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Intern Orlek dialogue");
    input_ = new QLineEdit(this);
    input_->setFrame(false);
    input_->setFont(font_);
    QPalette palette = input_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, OrlekArt::ink());
    palette.setColor(QPalette::PlaceholderText, blended(OrlekArt::ink(), OrlekArt::paper(), 0.25));
    input_->setPalette(palette);
    input_->setPlaceholderText("type a reply, or click MIC");
    input_->setAccessibleName("Reply to Intern Orlek");
    input_->hide();
    // Return in the field submits the reply and goes no further (the box would take it as "continue").
    input_->installEventFilter(this);

    mic_ = new DialogActionButton("Microphone", "Start listening", this);
    type_ = new DialogActionButton("Type instead", "Stop listening and type this turn", this);
    advance_ = new DialogActionButton("Continue", "Reveal or advance the conversation", this);
    yes_ = new DialogActionButton("Yes", "Confirm this action", this);
    no_ = new DialogActionButton("No", "Cancel this action", this);
    close_ = new DialogActionButton("Close conversation", "Dismiss the conversation", this);
    connect(mic_, &QAbstractButton::clicked, this, [this] { call(onMic); });
    connect(type_, &QAbstractButton::clicked, this, [this] { call(onType); });
    connect(advance_, &QAbstractButton::clicked, this, [this] { call(onAdvance); });
    connect(yes_, &QAbstractButton::clicked, this, [this] { choose(true); });
    connect(no_, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(close_, &QAbstractButton::clicked, this, [this] { call(onEscape); });
    // The keyboard loop: input, mic, type, continue, yes, no, close, and back to the input.
    setTabOrder(input_, mic_);
    setTabOrder(mic_, type_);
    setTabOrder(type_, advance_);
    setTabOrder(advance_, yes_);
    setTabOrder(yes_, no_);
    setTabOrder(no_, close_);
    // Must come after the children are made, since it touches them all. It gives the buttons their
    // first visibility and places.
    syncActions();
}

void DialogView::setMode(Mode mode) {
    state_.mode = mode;
    syncActions();
    update();
}

void DialogView::setPages(std::vector<std::string> pages) {
    state_.pages = std::move(pages);
    syncActions();
}

void DialogView::setPage(int page) {
    state_.page = page;
    syncActions();
}

void DialogView::setRevealed(int revealed) {
    state_.revealed = revealed;
    syncActions();
    update();
}

void DialogView::setShowArrow(bool show) {
    state_.showArrow = show;
    syncActions();
    update();
}

// The field's visibility is set here alone; syncActions shows and hides buttons but only places
// the field.
void DialogView::setShowInput(bool show) {
    state_.showInput = show;
    input_->setVisible(show);
    syncActions();
    update();
}

void DialogView::setLevel(double level) {
    state_.level = level;
    if (state_.mode == Mode::listening) update();
}

void DialogView::setPointerOnLeft(bool left) {
    state_.pointerOnLeft = left;
    layOut();
    update();
}

void DialogView::setPointerY(double y) {
    state_.pointerY = y;
    update();
}

// Computed afresh from the state and the current size on each call. Nothing is cached, so no
// setter has to invalidate it.
orlek::DialogLayout DialogView::layout() const { return orlek::layoutFor(state_, width(), height()); }

// Measures with the font the lines are painted in. The answer depends on the box's width, and
// pages already cut are not cut again here after a resize.
int DialogView::charsPerLine() const {
    const double average = QFontMetricsF(font_).horizontalAdvance(orlek::charsPerLineSample) / 49.0;
    return orlek::charsPerLine(layout().box().width(), average);
}

// Applies to the widgets what the rules derive from the state, so a setter that changes the mode,
// the page or the reveal must end up here. The close button is not among the derived ones: it is
// only placed.
void DialogView::syncActions() {
    actions_ = orlek::syncActions(state_);
    setAccessibleDescription(QString::fromStdString(actions_.accessibilityValue));
    mic_->setLabel(QString::fromStdString(actions_.micLabel), QString::fromStdString(actions_.micHelp));
    mic_->setVisible(actions_.micVisible);
    type_->setVisible(actions_.typeVisible);
    advance_->setVisible(actions_.continueVisible);
    yes_->setVisible(actions_.yesVisible);
    no_->setVisible(actions_.noVisible);
    layOut();
}

void DialogView::layOut() {
    const orlek::DialogLayout l = layout();
    input_->setGeometry(toQt(l.inputFrame()).toRect());
    close_->setGeometry(toQt(l.closeFrame()).toRect());
    mic_->setGeometry(toQt(l.micFrame()).toRect());
    type_->setGeometry(toQt(l.typeFrame()).toRect());
    advance_->setGeometry(toQt(l.continueFrame()).toRect());
    yes_->setGeometry(toQt(l.yesFrame()).toRect());
    no_->setGeometry(toQt(l.noFrame()).toRect());
}

void DialogView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// Paints the text twice, the shadow first and 2 points right and down, so that the colour lies on
// top. `at` is the top left corner, not the baseline, and the oversized rectangle keeps a long
// line from being clipped at its edge.
void DialogView::drawText(QPainter& painter, const QString& text, Point at, const QColor& color) const {
    const QRectF far(at.x, at.y, 10000, 1000);
    painter.setPen(OrlekArt::shadow());
    painter.drawText(far.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(color);
    painter.drawText(far, Qt::AlignLeft | Qt::AlignTop, text);
}

void DialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const orlek::DialogLayout l = layout();
    const Rect box = l.box();
    painter.save();
    // Each shape covers the middle of the one before, so this order leaves a rim of frame and then
    // of inset around the paper. The tail follows, its paper over its frame.
    fill(painter, polygon(orlek::stepped(box, 5)), OrlekArt::frame());
    fill(painter, polygon(orlek::stepped(box.insetBy(2, 2), 4)), OrlekArt::inset());
    fill(painter, polygon(orlek::stepped(box.insetBy(4, 4), 3)), OrlekArt::paper());
    fill(painter, polygon(l.tailOuter(state_.pointerY)), OrlekArt::frame());
    fill(painter, polygon(l.tailInner(state_.pointerY)), OrlekArt::paper());
    painter.restore();

    switch (state_.mode) {
    case Mode::text:
    case Mode::choice: {
        const auto lines = state_.revealedLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            drawText(painter, QString::fromStdString(lines[i]), l.lineOrigin(static_cast<int>(i)), OrlekArt::ink());
        const bool complete = state_.pageComplete();
        if (state_.mode == Mode::choice && complete) {
            const bool yes = state_.choiceYes;
            // With YES chosen and the arrow on, this draws "> YES" in accent and NO without a
            // marker in ink. While the arrow is off the marker is a space, and the colour alone
            // shows the choice.
            drawText(painter, QString(yes && state_.arrowOn ? ">" : " ") + " YES", l.yesRect().origin,
                     yes ? OrlekArt::accent() : OrlekArt::ink());
            drawText(painter, QString(!yes && state_.arrowOn ? ">" : " ") + " NO", l.noRect().origin,
                     yes ? OrlekArt::ink() : OrlekArt::accent());
        }
        if (state_.showArrow && state_.arrowOn && complete) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            fill(painter, polygon(l.arrow()), OrlekArt::accent());
        }
        break;
    }
    case Mode::listening: {
        drawText(painter, "Listening...", l.lineOrigin(0), OrlekArt::ink());
        const int lit = orlek::litMeterCells(state_.level);
        for (int i = 0; i < 16; ++i)
            painter.fillRect(toQt(l.meterCell(i)), i < lit ? OrlekArt::accent() : OrlekArt::shadow());
        // These words are only paint: the areas that react come from the layout, so moving a label
        // means moving its area there too.
        drawText(painter, "STOP", Point{box.maxX() - 86, 18}, OrlekArt::ink());
        drawText(painter, "TYPE", Point{box.maxX() - 86, 49}, OrlekArt::ink());
        break;
    }
    case Mode::thinking:
        drawText(painter, QString::fromStdString(orlek::thinkingText(state_.dots)), l.lineOrigin(0), OrlekArt::ink());
        break;
    }

    if (state_.showInput) {
        const Rect mic = l.micRect();
        drawText(painter, ">", Point{box.minX() + 24, mic.minY() + 1}, OrlekArt::accent());
        painter.setPen(QPen(OrlekArt::frame(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(polygon(orlek::stepped(mic, 3)));
        drawText(painter, "MIC", Point{mic.minX() + 12, mic.minY() + 1}, OrlekArt::ink());
    }
}

// A visible child takes the clicks on itself, so this sees those on the rest of the box, and
// pressAt says what the spot means in the current state.
void DialogView::mousePressEvent(QMouseEvent* event) {
    const Point p{event->position().x(), event->position().y()};
    switch (orlek::pressAt(state_, layout(), p)) {
    case orlek::DialogPress::mic: call(onMic); break;
    case orlek::DialogPress::yes: choose(true); break;
    case orlek::DialogPress::no: choose(false); break;
    case orlek::DialogPress::type: call(onType); break;
    case orlek::DialogPress::focusInput: input_->setFocus(Qt::MouseFocusReason); break;
    case orlek::DialogPress::advance: call(onAdvance); break;
    }
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returning true ends the event here, so QWidget::event never gets to move the focus away from the
// choice.
bool DialogView::event(QEvent* event) {
    // Qt moves the focus on Tab before the key reaches keyPressEvent; in a choice Tab flips the answer instead.
    if (event->type() == QEvent::KeyPress && state_.mode == Mode::choice) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void DialogView::keyPressEvent(QKeyEvent* event) {
    using K = orlek::DialogKey;
    K key = K::other;
    switch (event->key()) {
    case Qt::Key_Return: key = K::returnKey; break;
    case Qt::Key_Enter: key = K::enter; break;
    case Qt::Key_Space: key = K::space; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key = K::tab; break;
    case Qt::Key_Left: key = K::left; break;
    case Qt::Key_Right: key = K::right; break;
    case Qt::Key_Escape: key = K::escape; break;
    default: break;
    }
    // The key's characters ignoring modifiers: a letter key reads as its letter even with Control held.
    QString ignoring = event->text();
    // With Control held, Qt can deliver a control character as the text, so letters are rebuilt
    // from the key code: Key_Y lies 24 after Key_A, which gives "y". Shift is dropped as well.
    if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        ignoring = QChar(static_cast<char16_t>('a' + (event->key() - Qt::Key_A)));
    // On macOS Qt reports Command as ControlModifier and Control as MetaModifier, so testing both
    // covers either key.
    const bool commandOrControl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const QString produced = event->text();
    // The rules judge the plain letter, while `produced` keeps what was really typed: Shift+H is
    // judged as "h" but enters the field as "H".
    const auto action = orlek::keyAction(state_, key, ignoring.toStdString(), commandOrControl);
    switch (action) {
    case orlek::DialogKeyAction::chooseYes: choose(true); return;
    case orlek::DialogKeyAction::chooseNo: choose(false); return;
    case orlek::DialogKeyAction::advance: call(onAdvance); return;
    case orlek::DialogKeyAction::flip:
        // The one input that changes the state right here; the owner hears nothing until an answer
        // is chosen.
        state_.choiceYes = !state_.choiceYes;
        update();
        return;
    case orlek::DialogKeyAction::escape: call(onEscape); return;
    case orlek::DialogKeyAction::redirectToInput:
        // Moving the focus only helps later keys, so this one is appended by hand or the first
        // letter would be lost. A key without a printable character falls through to QWidget.
        if (!produced.isEmpty() && produced.at(0).isPrint()) {
            input_->setFocus(Qt::OtherFocusReason);
            input_->setText(input_->text() + produced);
            input_->setCursorPosition(static_cast<int>(input_->text().size()));
            return;
        }
        break;
    case orlek::DialogKeyAction::pass: break;
    }
    QWidget::keyPressEvent(event);
}

void DialogView::submit() {
    const QString text = input_->text().trimmed();
    if (text.isEmpty()) return;
    // Cleared before the callback runs, so that text the owner puts into the field during it is
    // not wiped.
    input_->clear();
    if (onSubmit) onSubmit(text.toStdString());
}

} // namespace quillabode
