#include "Characters/QuickActionsView.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace quillabode {

namespace {

/// A state line that must read whole takes at most two lines above the primary button.
constexpr int wholeLines = 2;
/// Every other state line has one line this wide.
constexpr double stateWidth = 178;

QLabel* makeLabel(const char* text, QFont font, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // Names and states can come from packs and abilities: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

QuickActionsView::QuickActionsView(QWidget* parent) : QWidget(parent) {
    resize(standardWidth, standardHeight);
    primary = new DialogueButton(QStringLiteral("Start focus"), DialogueButton::Treatment::primary);
    name = makeLabel("Zozed", DialoguePainting::font(14, QFont::DemiBold), nullptr);
    state = makeLabel("Ready", DialoguePainting::font(12, QFont::Normal), nullptr);
    secondary = new DialogueButton(QStringLiteral("Reset"), DialogueButton::Treatment::quiet);
    settings = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet);
    close = new DialogueButton(QString(), DialogueButton::Treatment::close);
    for (QWidget* child : std::initializer_list<QWidget*>{name, state, primary, secondary, settings, close})
        child->setParent(this);
    DialoguePainting::setTextColor(*name, DialoguePainting::color(palette_.ink));
    DialoguePainting::setTextColor(*state, DialoguePainting::color(palette_.ink, 0.82));

    QObject::connect(primary, &QAbstractButton::clicked, this, [this] { performPrimary(); });
    QObject::connect(secondary, &QAbstractButton::clicked, this, [this] { performSecondary(); });
    QObject::connect(settings, &QAbstractButton::clicked, this, [this] { openSettings(); });
    QObject::connect(close, &QAbstractButton::clicked, this, [this] { dismiss(); });
    close->setAccessibleName(QStringLiteral("Close quick actions"));
    updateKeyLoop();
    layoutViews();
}

void QuickActionsView::performPrimary() {
    if (onPrimary) onPrimary();
}
void QuickActionsView::performSecondary() {
    if (onSecondary) onSecondary();
}
void QuickActionsView::openSettings() {
    if (onSettings) onSettings();
}
void QuickActionsView::dismiss() {
    if (onClose) onClose();
}

Rect QuickActionsView::bubble() const { return Rect(pointerOnLeft_ ? 17 : 4, 7, width() - 22, height() - 12); }

void QuickActionsView::setPointerOnLeft(bool onLeft) {
    if (onLeft == pointerOnLeft_) return;
    pointerOnLeft_ = onLeft;
    layoutViews();
    QWidget::update();
}

void QuickActionsView::setPointerY(double y) {
    if (y == pointerY_) return;
    pointerY_ = y;
    QWidget::update();
}

void QuickActionsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

void QuickActionsView::layoutViews() {
    const Rect b = bubble();
    const double x0 = b.minX() + 16;
    const double h = height();
    const auto place = [h](QWidget* view, const Rect& frame) {
        view->setGeometry(DialoguePainting::flipped(frame, h).toRect());
    };
    place(name, Rect(x0, 119, 156, 20));
    // A line that must read whole, such as why a file cannot be read, runs under the name to the bubble's inner edge
    // and takes a second line from the primary button, which gives up a little of its height for it. Any other
    // state keeps its one line.
    const double width = stateReadsWhole_ ? b.width() - 32 : stateWidth;
    const QFontMetricsF metrics(state->font());
    bool cut = false;
    const QString shown =
        DialoguePainting::fittedLines(stateText_, state->font(), width, stateReadsWhole_ ? wholeLines : 1, cut);
    state->setText(shown);
    // Only a text cut short needs its whole as a tip; a line break alone hides nothing.
    state->setToolTip(cut ? stateText_ : QString());
    const double stateHeight = shown.contains(QChar('\n')) ? std::ceil(metrics.lineSpacing() * wholeLines) : 18;
    place(state, Rect(x0, 117 - stateHeight, width, stateHeight));
    place(close, Rect(b.maxX() - 38, 118, 30, 30));
    const double primaryTop = std::min(91.0, 117 - stateHeight - 2);
    place(primary, Rect(x0 - 2, 53, b.width() - 28, primaryTop - 53));
    place(secondary, Rect(x0 - 8, 15, 86, 30));
    place(settings, secondary->isHidden() ? Rect(b.midX() - 43, 15, 86, 30) : Rect(b.maxX() - 94, 15, 86, 30));
}

void QuickActionsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DialoguePainting::drawBubble(painter, bubble(), height(), palette_, pointerOnLeft_, pointerY_);
}

std::vector<DialogueButton*> QuickActionsView::keyLoop() const {
    std::vector<DialogueButton*> loop{primary};
    if (!secondary->isHidden() && secondary->isEnabled()) loop.push_back(secondary);
    if (!settings->isHidden()) loop.push_back(settings);
    loop.push_back(close);
    return loop;
}

void QuickActionsView::updateKeyLoop() {
    // Qt's focus chain is a ring over the window that passes over hidden and disabled buttons; from the last
    // button of the loop it comes back to the first.
    const auto loop = keyLoop();
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        QWidget::setTabOrder(loop[i], loop[i + 1]);
}

void QuickActionsView::update(const Character& character, const std::string& title, const std::string& status,
                              bool running, const std::optional<std::string>& secondaryTitle, bool secondaryEnabled,
                              bool hasPrimaryAbility, bool tutorial, bool statusIsProblem) {
    Presentation presentation{character,         title,    status,         running, secondaryTitle, secondaryEnabled,
                              hasPrimaryAbility, tutorial, statusIsProblem};
    if (presentation == lastPresentation_) return;
    lastPresentation_ = std::move(presentation);

    if (character.id == "vida") {
        palette_ = DialoguePalette::vida;
    } else if (character.id == "intern-orlek") {
        palette_ = DialoguePalette::intern;
    } else {
        palette_ = DialoguePalette::zozed;
    }
    if (character.fromPack) palette_.accent = character.accent.withAlpha(1);
    QWidget::update();

    name->setText(QString::fromStdString(character.name));
    if (!tutorial) {
        stateText_ = QString::fromStdString(status);
        settings->setText(QStringLiteral("Settings"));
        stateReadsWhole_ = statusIsProblem;
    } else {
        settings->setText(QStringLiteral("Skip"));
        stateText_ = running ? QString::fromUtf8("I\u2019m counting. Close when ready.")
                             : QString::fromStdString(title) + QString::fromUtf8(". I\u2019ll count down.");
        // The tutorial's own lines are no problem, whatever the status would have said, but they tell the user what
        // to do: one too long for the usual line takes a problem's room rather than being cut.
        stateReadsWhole_ = QFontMetricsF(state->font()).horizontalAdvance(stateText_) > stateWidth;
    }

    secondary->setHidden(!secondaryTitle);
    secondary->setEnabled(secondaryEnabled);
    secondary->setText(QString::fromStdString(secondaryTitle.value_or("")));

    // A pack character with neither the timer nor an action of its own opens its settings from the primary
    // button already.
    const bool settingsHidden = character.fromPack && !character.usesTimer && !hasPrimaryAbility;
    settings->setHidden(settingsHidden);
    layoutViews();

    DialoguePainting::setTextColor(*name, DialoguePainting::color(palette_.ink));
    DialoguePainting::setTextColor(*state, DialoguePainting::color(palette_.ink, 0.82));
    primary->setText(QString::fromStdString(title));

    DialogueButton::Symbol symbol = character.id == "intern-orlek" ? DialogueButton::Symbol::conversation
                                    : running                      ? DialogueButton::Symbol::pause
                                                                   : DialogueButton::Symbol::play;
    if (settingsHidden) symbol = DialogueButton::Symbol::none;
    primary->setSymbol(symbol);

    for (DialogueButton* button : {primary, secondary, settings, close})
        button->setDialoguePalette(palette_);
    updateKeyLoop();
}

} // namespace quillabode
