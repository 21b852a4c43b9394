/*
 * Builds one small notice window on first use and refits it to each notice. show, setPointer and
 * the accessors call make first, so the widget pointers are null until one of them has run; hide
 * and isVisible only test the panel and never create it. show drops any pending timer, applies the
 * stored palette, lays the text out and then brings the panel forward. Closing by button or Escape
 * also reports through onDismiss, while the timer and the owner use hide, which does not.
 */
#include "Remote/QtControlBubble.hpp"

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Remote/AnnouncementLayout.hpp"
#include "Settings/TutorialFrame.hpp"
#include "Settings/TutorialPanel.hpp"

#include <QFontMetrics>
#include <QLabel>

namespace quillabode {

namespace {

QFont noticeFont() {
    QFont font;
    font.setPixelSize(13);
    return font;
}

} // namespace

QtControlBubble::QtControlBubble(Scheduler& scheduler) : scheduler_(scheduler), palette_(DialoguePalette::zozed) {}

void QtControlBubble::make() {
    // Made for the first notice: most launches show none, and its windows and buttons need not wait for one.
    if (panel_) return;
    panel_ = std::make_unique<TutorialPanel>();
    panel_->setWindowTitle(QStringLiteral("Notice"));
    frame_ = new TutorialFrame;
    panel_->setContent(frame_);
    // The panel is the parent of the label and both buttons, so it deletes them; the members only
    // point at them.
    text_ = new QLabel(panel_.get());
    // The notice comes from the configuration: shown as written, never as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setFont(noticeFont());
    close_ = new DialogueButton(QStringLiteral("Close"), DialogueButton::Treatment::close, panel_.get());
    close_->setAccessibleName(QStringLiteral("Close"));
    update_ = new DialogueButton(QStringLiteral("Please update"), DialogueButton::Treatment::quiet, panel_.get());
    QObject::connect(close_, &QAbstractButton::clicked, panel_.get(), [this] { dismissFromUser(); });
    QObject::connect(update_, &QAbstractButton::clicked, panel_.get(), [this] {
        // The bubble stays up after this click; taking it down is left to the handler.
        if (onUpdate) onUpdate();
    });
    panel_->onEscape = [this] { dismissFromUser(); };
    // Laid out when a notice shows: measuring text loads the fonts.
}

QtControlBubble::~QtControlBubble() = default;

QLabel& QtControlBubble::text() {
    make();
    return *text_;
}

QAbstractButton& QtControlBubble::updateButton() {
    make();
    return *update_;
}

QAbstractButton& QtControlBubble::closeButton() {
    make();
    return *close_;
}

TutorialFrame& QtControlBubble::frame() {
    make();
    return *frame_;
}

bool QtControlBubble::isVisible() const { return panel_ && panel_->isVisible(); }

PanelWindow& QtControlBubble::panel() {
    make();
    return *panel_;
}

// Only stored here: a bubble already on screen keeps its colours until the next show.
void QtControlBubble::usePalette(const DialoguePalette& palette) { palette_ = palette; }

void QtControlBubble::show(const std::string& text, bool requiresUpdate, bool transient) {
    // The timer of an earlier transient notice would otherwise hide this one too soon.
    autoHide_.cancel();
    make();
    QPalette colours = text_->palette();
    colours.setColor(QPalette::WindowText, DialoguePainting::color(palette_.ink));
    text_->setPalette(colours);
    frame_->palette = palette_;
    close_->setDialoguePalette(palette_);
    update_->setDialoguePalette(palette_);
    layOut(QString::fromStdString(text), requiresUpdate);
    panel_->orderFrontRegardless();
    if (transient) autoHide_ = scheduler_.after(transientSeconds, [this] { hide(); });
}

void QtControlBubble::layOut(const QString& notice, bool requiresUpdate) {
    text_->setText(notice);
    const QFontMetrics metrics(text_->font());
    // Measured with the label's own font and with word wrap, as the label draws it; only the
    // height is used.
    const double measured = metrics.boundingRect(QRect(0, 0, 228, 1000), Qt::TextWordWrap, notice).height();
    const auto layout = NoticeBubbleLayout::make(measured, requiresUpdate);
    const double height = layout.height;
    // Layout rectangles count y upwards and Qt counts it downwards. In a bubble 120 high, a
    // rectangle from y 10 to 40 gets its top at 120 - 40 = 80.
    const auto place = [height](QWidget& widget, const Rect& r) {
        widget.setGeometry(qRound(r.minX()), qRound(height - r.maxY()), qRound(r.width()), qRound(r.height()));
    };
    // Panel frames count y upwards too, so the bottom is what moves: a frame from y 500 to 600
    // that becomes 140 high then spans 460 to 600.
    const Rect frame = panel_->frame();
    // The top edge stays; the controller places the bubble beside the character afterwards.
    panel_->setFrame(Rect(frame.minX(), frame.maxY() - height, NoticeBubbleLayout::width, height));
    place(*text_, layout.label);
    place(*close_, layout.close);
    update_->setVisible(requiresUpdate);
    if (layout.update) place(*update_, *layout.update);
    frame_->update();
}

void QtControlBubble::setPointer(bool onLeft, double y) {
    make();
    if (frame_->pointerOnLeft == onLeft && frame_->pointerY == y) return;
    frame_->pointerOnLeft = onLeft;
    frame_->pointerY = y;
    frame_->update();
}

void QtControlBubble::hide() {
    autoHide_.cancel();
    if (panel_) panel_->orderOut();
}

void QtControlBubble::dismissFromUser() {
    // Hidden before the callback, so a handler that shows another notice does not have it hidden
    // again.
    hide();
    if (onDismiss) onDismiss();
}

} // namespace quillabode
