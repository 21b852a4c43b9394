/*
 * Lays out one tutorial step or the install offer as a speech bubble, then keeps its look in step
 * with a shared model. The constructor reads the step, login error and offer once and builds the
 * widgets from them; later changed signals reach refresh(), which touches opacity, blur, dot,
 * pointer and palette but no text or buttons. Each animated value has a target, compared to detect
 * a change, and a shown value, from which a new animation starts. Buttons and keys go out through
 * the model's callbacks. The card holds the model by reference and does not own it.
 */
#include "Settings/TutorialCard.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Settings/TutorialFrame.hpp"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// The small circle that draws the eye to the sentence.
class AttentionDot final : public QWidget {
public:
    AttentionDot(QWidget* parent, const TutorialModel& model) : QWidget(parent), model_(model) {
        setFixedSize(4, 4);
        // The dot lies over the card's content, so mouse events must pass through it to what is
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DialoguePainting::color(model_.palette.accent));
        painter.drawEllipse(rect());
    }

private:
    // A reference, so that each repaint uses the palette the model has at that moment.
    const TutorialModel& model_;
};

QPushButton* button(const char* title, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

/// Draws the card at an opacity and, while it fades out, softened by scaling it down and up again.
class TutorialCard::FadeEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    double opacity() const { return opacity_; }
    void setOpacity(double opacity) {
        if (opacity == opacity_) return;
        opacity_ = opacity;
        update();
    }
    double blur() const { return blur_; }
    void setBlur(double blur) {
        if (blur == blur_) return;
        blur_ = blur;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0) return;
        // Under a bounding shape translucent pixels show dark: the card stays solid until it is gone.
        const bool soft = QtPanelWindow::drawsSoftEdges(qobject_cast<const QWidget*>(parent()));
        QPoint offset;
        QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (pixmap.isNull()) return;
        if (soft && blur_ >= 0.5) {
            const double ratio = pixmap.devicePixelRatio();
            // A larger radius shrinks the picture further, which loses more detail. With a blur of
            // 6 the factor is 4, so a 400-pixel width goes down to 100 and back up to 400. A blur
            // below 0.5 is skipped, and the small size never falls below one pixel either way.
            const double factor = 1 + blur_ / 2;
            const QSize small = (QSizeF(pixmap.size()) / factor).toSize().expandedTo(QSize(1, 1));
            // Both scalings run before the assignment, so pixmap.size() in the second one is still
            // the original size.
            pixmap = pixmap.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            pixmap.setDevicePixelRatio(ratio);
        }
        painter->save();
        // The pixmap and its offset are in device coordinates, so the painter's own transform must
        // not be applied a second time. save() and restore() bring it back for later painting.
        painter->setWorldTransform(QTransform());
        painter->setOpacity(soft ? opacity_ : 1.0);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double opacity_ = 1;
    double blur_ = 0;
};

TutorialCard::TutorialCard(TutorialModel& model, QWidget* parent)
    : QWidget(parent), model_(model), step_(model.step), loginError_(model.loginError),
      prompt_(model.installation.has_value()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    // The frame behind everything and the content over it share one body, which blurs as the card fades.
    body_ = new QWidget(this);
    frame = new TutorialFrame(body_);
    auto* stack = new QVBoxLayout(body_);
    // The inner padding, then the room the frame leaves around the bubble for the pointer.
    stack->setContentsMargins(16 + TutorialFrame::sideMargin, 12 + TutorialFrame::endMargin,
                              16 + TutorialFrame::sideMargin, 12 + TutorialFrame::endMargin);
    stack->setSpacing(12);

    auto* sentenceRow = new QHBoxLayout;
    sentenceRow->setSpacing(12);
    auto* spoken = new QHBoxLayout;
    spoken->setSpacing(8);
    // The install offer takes precedence over the step: while it is present there is no dot, no
    // "Skip" and no login question, whatever the step says.
    if (step_ == TutorialStep::click && !prompt_) {
        // A placeholder holds the dot's place; the dot itself moves over it by the model's offset.
        dotSlot_ = new QWidget(body_);
        dotSlot_->setFixedSize(4, 4);
        spoken->addWidget(dotSlot_, 0, Qt::AlignVCenter);
        // The dot belongs to the body but to no layout, which leaves placeDot() free to move it.
        dot = new AttentionDot(body_, model_);
    }
    const std::string text = prompt_ ? model_.installation->text() : std::string(quillabode::text(step_));
    sentence = new QLabel(QString::fromStdString(text), body_);
    sentence->setTextFormat(Qt::PlainText);
    sentence->setFont(DialoguePainting::font(13, QFont::Medium));
    sentence->setWordWrap(false);
    spoken->addWidget(sentence, 0, Qt::AlignVCenter);
    sentenceRow->addLayout(spoken);
    if (!prompt_) {
        skip = new QPushButton(QStringLiteral("Skip"), body_);
        skip->setFlat(true);
        skip->setFont(DialoguePainting::font(11, QFont::Normal));
        skip->setCursor(Qt::PointingHandCursor);
        connect(skip, &QPushButton::clicked, this, [this] {
            if (model_.onSkip) model_.onSkip();
        });
        sentenceRow->addWidget(skip, 0, Qt::AlignVCenter);
    }
    stack->addLayout(sentenceRow);

    auto* answerRow = new QHBoxLayout;
    answerRow->setSpacing(12);
    // Makes a click handler from a pointer to a model member. The callback is looked up at the
    // click, not here, so one assigned after the card was built still works, and an empty one is
    // skipped, since calling an empty std::function throws.
    const auto call = [this](std::function<void()> TutorialModel::*callback) {
        return [this, callback] {
            if (model_.*callback) (model_.*callback)();
        };
    };
    if (prompt_) {
        switch (model_.installation->phase()) {
        case InstallPromptState::Phase::asking:
        case InstallPromptState::Phase::moving: {
            // While the move runs, both buttons stay in place but disabled, so the card keeps its
            // layout and neither can be clicked again. keyPressEvent() checks the same flag.
            const bool enabled = model_.installation->phase() == InstallPromptState::Phase::asking;
            auto* move = button("Move", body_);
            auto* later = button("Not now", body_);
            connect(move, &QPushButton::clicked, this, call(&TutorialModel::onMove));
            connect(later, &QPushButton::clicked, this, call(&TutorialModel::onDeferInstall));
            move->setEnabled(enabled);
            later->setEnabled(enabled);
            answers = {move, later};
            defaultButton_ = move;
            break;
        }
        case InstallPromptState::Phase::failure: {
            auto* ok = button("OK", body_);
            connect(ok, &QPushButton::clicked, this, call(&TutorialModel::onDeferInstall));
            answers = {ok};
            defaultButton_ = ok;
            break;
        }
        case InstallPromptState::Phase::finished: break;
        }
    } else if (step_ == TutorialStep::login) {
        auto* yes = button("Yes", body_);
        auto* no = button("Not now", body_);
        connect(yes, &QPushButton::clicked, this, [this] {
            if (model_.onLogin) model_.onLogin(true);
        });
        connect(no, &QPushButton::clicked, this, [this] {
            if (model_.onLogin) model_.onLogin(false);
        });
        answers = {yes, no};
        defaultButton_ = yes;
    }
    for (auto* answer : answers)
        answerRow->addWidget(answer);
    // Marks the button as the default one. Return pressed while the card itself has the focus is
    // handled in keyPressEvent().
    if (defaultButton_) defaultButton_->setDefault(true);
    if (!answers.empty()) {
        answerRow->addStretch(1);
        stack->addLayout(answerRow);
    } else {
        // Without answers the row was never handed to the stack, so nothing else would delete it.
        delete answerRow;
    }

    if (!prompt_ && step_ == TutorialStep::login && loginError_) {
        const QString message = QString::fromStdString(*loginError_);
        error = new QLabel(body_);
        error->setTextFormat(Qt::PlainText);
        error->setFont(DialoguePainting::font(11, QFont::Normal));
        error->setMaximumWidth(260);
        error->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        // Elided to the same 260 as the maximum width, so a long message cannot widen the card;
        // the tooltip carries all of it.
        error->setText(error->fontMetrics().elidedText(message, Qt::ElideRight, 260));
        error->setToolTip(message.toHtmlEscaped());
        stack->addWidget(error);
    }

    body_->adjustSize();
    // The card takes its size from the laid-out body. The frame is in no layout, so its geometry
    // is set by hand, and it is lowered so that the text and buttons stay in front of it.
    resize(body_->size());
    frame->setGeometry(body_->rect());
    frame->lower();

    // One effect fades and blurs together: Qt cannot paint an effect inside another.
    fade_ = new FadeEffect(this);
    setGraphicsEffect(fade_);

    opacityAnimation_ = new QVariantAnimation(this);
    connect(opacityAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fade_->setOpacity(value.toDouble()); });
    blurAnimation_ = new QVariantAnimation(this);
    connect(blurAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fade_->setBlur(value.toDouble()); });
    dotAnimation_ = new QVariantAnimation(this);
    connect(dotAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dotShown_ = value.toDouble();
        placeDot();
    });

    // At arrival with motion reduced, the card waits to fade in until it has appeared.
    opacityTarget_ = model_.visible && !(step_ == TutorialStep::arrival && !prompt_ && motionReduced()) ? 1 : 0;
    fade_->setOpacity(opacityTarget_);
    blurTarget_ = motionReduced() ? 0 : model_.blur;
    fade_->setBlur(blurTarget_);
    // The starting values are applied directly. Only a later difference from a target starts an
    // animation.
    dotTarget_ = dotShown_ = model_.dotOffset;
    frame->pointerOnLeft = model_.pointerOnLeft;
    frame->pointerY = model_.pointerY;
    frame->palette = model_.palette;
    placeDot();

    connect(&model_, &TutorialModel::changed, this, [this] { refresh(); });
}

TutorialCard::~TutorialCard() = default;

bool TutorialCard::motionReduced() const { return model_.reducedMotion; }

// Measured on the body's layout hints, which include the margins kept for the frame's pointer.
QSize TutorialCard::fittingSize() const {
    // The content's own size, not the panel's current one: a shorter sentence gives a narrower card.
    const QSize wanted = body_->sizeHint().expandedTo(body_->minimumSizeHint());
    return wanted.boundedTo(QSize(400, 400));
}

int TutorialCard::landingPhase(double progress) {
    // Written as a negated comparison so that NaN also gives 0. Otherwise thirds of the way count:
    // 0.5 gives trunc(1.5) = 1, and an overshoot to 1.05 gives trunc(3.15) = 3, which the minimum
    // brings back to 2.
    if (!(progress > 0)) return 0;
    return static_cast<int>(std::min(2.0, std::trunc(progress * 3)));
}

bool TutorialCard::landsOnAppearing() const { return step_ == TutorialStep::arrival && !prompt_ && !motionReduced(); }

// Restarts one of the three value animations. Stopping first ends a run still in progress, so its
// old end value is not reached. Seconds become whole milliseconds: 0.3 gives 300.
void TutorialCard::animate(QVariantAnimation* animation, double from, double to, double seconds) {
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start();
}

// Compares the model with the stored targets and starts an animation only where they differ, so
// repeated changed signals with the same values do not restart a fade.
void TutorialCard::refresh() {
    const double fade = motionReduced() ? 0.2 : 0.3;
    const double opacity =
        model_.visible && (appeared_ || !(step_ == TutorialStep::arrival && !prompt_ && motionReduced())) ? 1 : 0;
    if (opacity != opacityTarget_) {
        // Starts from the opacity now on screen, not from the old target. A card hidden halfway
        // through its fade-in, at 0.6, goes from 0.6 down to 0 without a jump.
        animate(opacityAnimation_, fade_->opacity(), opacity, fade);
        opacityTarget_ = opacity;
    }
    const double blur = motionReduced() ? 0 : model_.blur;
    if (blur != blurTarget_) {
        animate(blurAnimation_, fade_->blur(), blur, fade);
        blurTarget_ = blur;
    }
    if (model_.dotOffset != dotTarget_) {
        dotTarget_ = model_.dotOffset;
        if (motionReduced()) {
            // An animation begun before motion was reduced must stop first, or its next value
            // would move the dot away from its target again.
            dotAnimation_->stop();
            dotShown_ = dotTarget_;
            placeDot();
        } else {
            animate(dotAnimation_, dotShown_, dotTarget_, 0.2);
        }
    }
    // The frame holds copies of these three values, so they are passed on by hand and the frame is
    // repainted only when one differs. The dot reads the model's palette itself and needs just the
    // repaint.
    if (frame->pointerOnLeft != model_.pointerOnLeft || frame->pointerY != model_.pointerY ||
        !(frame->palette == model_.palette)) {
        frame->pointerOnLeft = model_.pointerOnLeft;
        frame->pointerY = model_.pointerY;
        frame->palette = model_.palette;
        frame->update();
        if (dot) dot->update();
    }
}

void TutorialCard::placeDot() {
    if (!dot || !dotSlot_) return;
    // Slot and dot share the body as parent, so their positions use the same coordinates. The
    // shown offset is rounded to whole pixels: 2.6 moves the dot 3 to the right of its slot.
    dot->move(dotSlot_->pos() + QPoint(static_cast<int>(std::lround(dotShown_)), 0));
    dot->raise();
}

void TutorialCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Neither the body nor the frame is managed by a layout of its parent, so both follow the
    // card's size here. The slot may have moved with the content, so the dot is placed again.
    body_->resize(size());
    frame->setGeometry(body_->rect());
    placeDot();
}

void TutorialCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeDot();
    if (appeared_) return;
    // Set before refresh(), which reads it to release an arrival card held at opacity 0. It also
    // keeps a second showing of the same card from landing again.
    appeared_ = true;
    refresh();
    if (!landsOnAppearing()) return;
    // The landing reports its phases after each frame; the controller keeps only phases it has not seen.
    landing_ = new QVariantAnimation(this);
    landing_->setStartValue(0.0);
    landing_->setEndValue(1.0);
    landing_->setDuration(400);
    landing_->setEasingCurve(QEasingCurve::OutBack);
    // The model may be gone by the time a late phase is delivered.
    QPointer<TutorialModel> model(&model_);
    connect(landing_, &QVariantAnimation::valueChanged, this, [this, model](const QVariant& value) {
        const int phase = landingPhase(value.toDouble());
        // Delivered from the event loop rather than inside the animation's signal. With the card
        // as context, a phase still waiting is dropped when the card is destroyed.
        QTimer::singleShot(0, this, [model, phase] {
            if (model && model->onLanding) model->onLanding(phase);
        });
    });
    landing_->start(QAbstractAnimation::DeleteWhenStopped);
}

// Escape counts as handled even when no callback is set, so it does not travel on to the parent.
// Return and Enter click the default button only while it is enabled; other keys go to the base
// class.
void TutorialCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (model_.onEscape) model_.onEscape();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && defaultButton_ &&
        defaultButton_->isEnabled()) {
        defaultButton_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillabode
