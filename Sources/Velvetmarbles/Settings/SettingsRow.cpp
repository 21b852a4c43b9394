/*
 * Lays out one row of fixed height, with a stretching column of texts on the left and the caller's
 * control on the right. The note is shown by a label that keeps its full text and cuts it afresh
 * from that on each resize, so words lost in a narrow row return when it widens.
 */
#include "Settings/SettingsRow.hpp"

#include "Settings/SettingsStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace quillabode {

namespace {

/// A label that shows one line, cut with an ellipsis when the row is too narrow.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QString text) : full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setText(full_);
        setMinimumWidth(0);
        // Ignored lets the layout squeeze the label below the width of its text; otherwise a long
        // note would push against the control instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, event->size().width()));
    }
    QSize sizeHint() const override {
        // Measured from full_, because the text on show may already be cut.
        return QSize(fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height());
    }

private:
    QString full_;
};

} // namespace

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& note, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    setFixedHeight(rowHeight);
    setFont(SettingsStyle::systemFont(13));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep the texts vertically centred, with or without a note.
    texts->addStretch(1);
    title_ = SettingsStyle::label(title, 13);
    texts->addWidget(title_);
    if (note) {
        auto* elided = new ElidedLabel(*note);
        elided->setFont(SettingsStyle::systemFont(11));
        SettingsStyle::makeSecondary(elided);
        // Tooltips read rich text: escape the note so it shows as written.
        elided->setToolTip(note->toHtmlEscaped());
        note_ = elided;
        texts->addWidget(note_);
    }
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (content_) {
        content_->setParent(this);
        layout->addWidget(content_, 0, Qt::AlignVCenter);
    }
}

} // namespace quillabode
