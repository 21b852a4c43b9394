/*
 * Shows one page at a time for the pane selected in the model. Each model notification reaches
 * follow(), which either refreshes the header of the page on show or has build() replace the whole
 * page. build() makes the header and form, retires the old page, hands the new one to the write
 * lock and starts the fade. The lock and the subscription belong to the column and last across
 * pages, while the widget pointers are valid only for the current page.
 */
#include "Settings/SettingsDetail.hpp"

#include "Settings/AboutSettingsForm.hpp"
#include "Settings/CharacterSettingsForm.hpp"
#include "Settings/GeneralSettingsForm.hpp"
#include "Settings/SettingsArt.hpp"
#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsTokens.hpp"
#include "Settings/WyleSettingsForm.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillabode {

// The context is kept by reference and must outlive this widget. The lock has to exist before
// build() runs, since build() gives it the page.
SettingsDetail::SettingsDetail(SettingsContext& context, QWidget* parent)
    : QScrollArea(parent), context_(context), lock_(new SettingsWriteLock(this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);
    subscription_ = context_.model.observe([this] { follow(); });
    build(context_.model.selection().value_or(SettingsPane::general()));
}

void SettingsDetail::setSettingsLocked(bool locked) { lock_->setLocked(locked); }

bool SettingsDetail::settingsLocked() const { return lock_->locked(); }

QString SettingsDetail::capitalized(const std::string& raw) {
    QString result = QString::fromStdString(raw).toLower();
    bool start = true;
    // A letter is raised only at the start or straight after a space: "ABOUT us" becomes "About
    // Us", while "3D" becomes "3d" because the digit already used up the start.
    for (auto& c : result) {
        if (start && c.isLetter()) c = c.toUpper();
        start = c.isSpace();
    }
    return result;
}

void SettingsDetail::follow() {
    const auto pane = context_.model.selection().value_or(SettingsPane::general());
    // Rebuilding for the same pane would throw away the form's state and scroll position and
    // replay the fade, so only the header is updated.
    if (pane == pane_ && page_) {
        refreshHeader();
        return;
    }
    build(pane);
}

void SettingsDetail::build(const SettingsPane& pane) {
    pane_ = pane;
    // These point into the page about to be replaced. Null active_ and use_ also tell
    // refreshHeader() that the new page has no character header.
    title_ = nullptr;
    active_ = nullptr;
    use_ = nullptr;
    form_ = nullptr;
    character_.clear();

    auto* page = new QWidget();
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 20, 24, 24);
    stack->setSpacing(20);

    const auto id = pane.characterID();
    const auto character = id ? context_.character(*id) : std::nullopt;
    if (character) {
        character_ = character->id;
        auto* header = new QHBoxLayout();
        header->setSpacing(16);
        header->addWidget(new SettingsArt(character->preview, 64), 0, Qt::AlignVCenter);
        auto* names = new QVBoxLayout();
        names->setSpacing(4);
        title_ = SettingsStyle::label(QString::fromStdString(character->name), 20, QFont::DemiBold);
        names->addWidget(title_);
        names->addWidget(SettingsStyle::label(QString::fromStdString(character->role), 13, QFont::Normal, true));
        header->addLayout(names, 1);
        active_ = SettingsStyle::label(QStringLiteral("✓ Active"), 13, QFont::Normal, true);
        header->addWidget(active_, 0, Qt::AlignVCenter);
        use_ = new QPushButton(QStringLiteral("Use"));
        use_->setDefault(true);
        connect(use_, &QPushButton::clicked, this, [this] {
            // character_ is read at the click and matches the page on show, because build() sets
            // both together.
            if (context_.model.onUse && !character_.empty()) context_.model.onUse(character_);
        });
        header->addWidget(use_, 0, Qt::AlignVCenter);
        stack->addLayout(header);
        form_ = new CharacterSettingsForm(context_, *character);
    } else {
        // A page for an unknown character falls back to its capitalised id over the About form.
        title_ = SettingsStyle::label(capitalized(pane.rawValue()), 20, QFont::DemiBold);
        stack->addWidget(title_);
        switch (pane.kind()) {
        case SettingsPane::Kind::general: form_ = new GeneralSettingsForm(context_); break;
        case SettingsPane::Kind::wyle: form_ = new WyleSettingsForm(context_); break;
        default: form_ = new AboutSettingsForm(context_); break;
        }
    }
    stack->addWidget(form_);
    stack->addStretch(1);

    // The old page goes at once; the new one fades in.
    // It stays a hidden child until then, so that it never outlives the window and what its forms observe.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    page_ = page;
    setWidget(page_);
    // The lock must be given each new page, otherwise it would go on working on the one just
    // retired.
    lock_->setRoot(page_);
    refreshHeader();

    const bool reduce = context_.reduceMotion && context_.reduceMotion();
    auto* fade = new QGraphicsOpacityEffect(page_);
    fade->setOpacity(0);
    page_->setGraphicsEffect(fade);
    // The effect and the animations belong to the page, so a page replaced in the middle of its
    // fade takes them with it.
    auto* group = new QParallelAnimationGroup(page_);
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    opacity->setDuration(reduce ? 200 : 180);
    opacity->setEasingCurve(reduce ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    group->addAnimation(opacity);
    // The rise is extra top margin shrinking from 4 to 0, so the content moves from 24 down to 20.
    // Margins are whole pixels, hence the rounding: 2.6 gives 23. With reduced motion only the
    // linear fade runs.
    if (!reduce) {
        auto* rise = new QVariantAnimation(group);
        rise->setStartValue(4.0);
        rise->setEndValue(0.0);
        rise->setDuration(static_cast<int>(SettingsTokens::paneAnimation().settleSeconds() * 1000));
        rise->setEasingCurve(SettingsTokens::paneCurve());
        connect(rise, &QVariantAnimation::valueChanged, page_, [stack](const QVariant& value) {
            stack->setContentsMargins(24, 20 + static_cast<int>(std::lround(value.toDouble())), 24, 24);
        });
        group->addAnimation(rise);
    }
    // Once shown in full, the page drops its effect so it draws directly.
    connect(group, &QAbstractAnimation::finished, page_, [page = page_] { page->setGraphicsEffect(nullptr); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Exactly one of the two is visible: the label if the character is on screen, the button
// otherwise. Panes without a character header return here.
void SettingsDetail::refreshHeader() {
    if (!active_ || !use_) return;
    const bool shown = context_.model.onScreen->contains(character_);
    active_->setVisible(shown);
    use_->setVisible(!shown);
}

} // namespace quillabode
