#include "Remote/QtControlBubble.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillabode {

QtControlBubble::QtControlBubble(Scheduler& scheduler)
    : scheduler_(scheduler), panel_(std::make_unique<QtPanelWindow>()) {
    panel_->setWindowTitle(QStringLiteral("Notice"));
    auto* outer = new QVBoxLayout(panel_.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(panel_.get());
    frame->setObjectName(QStringLiteral("bubble"));
    frame->setStyleSheet(
        QStringLiteral("#bubble { background: #fff7e0; border: 2px solid #3b2f2a; border-radius: 6px; }"
                       "QLabel { color: #3b2f2a; }"));
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout;
    text_ = new QLabel(frame);
    // The notice comes from the configuration: shown as written, never as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFixedWidth(200);
    top->addWidget(text_, 1);
    close_ = new QPushButton(QStringLiteral("\u00d7"), frame);
    close_->setFlat(true);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setFixedSize(20, 20);
    top->addWidget(close_, 0, Qt::AlignTop);
    layout->addLayout(top);
    update_ = new QPushButton(QStringLiteral("Please update"), frame);
    layout->addWidget(update_);
    QObject::connect(close_, &QPushButton::clicked, panel_.get(), [this] {
        hide();
        if (onDismiss) onDismiss();
    });
    QObject::connect(update_, &QPushButton::clicked, panel_.get(), [this] {
        if (onUpdate) onUpdate();
    });
}

QtControlBubble::~QtControlBubble() = default;

void QtControlBubble::show(const std::string& text, bool requiresUpdate, bool transient) {
    autoHide_.cancel();
    text_->setText(QString::fromStdString(text));
    update_->setVisible(requiresUpdate);
    panel_->adjustSize();
    const Rect frame = panel_->frame();
    const QSize size = panel_->sizeHint();
    panel_->setFrame(Rect(frame.minX(), frame.maxY() - size.height(), size.width(), size.height()));
    panel_->orderFrontRegardless();
    if (transient) {
        autoHide_ = scheduler_.after(transientSeconds, [this] { hide(); });
    }
}

void QtControlBubble::hide() {
    autoHide_.cancel();
    panel_->orderOut();
}

} // namespace quillabode
