/*
 * Builds a settings pane once, in its constructor; afterwards only its notes and the
 * automatic-check switch change. Clicks on the two links go through open(), which hands the
 * address to the context and shows a failure sentence when the answer is no. The update controls
 * call hooks on the model, and the model's observer brings errors and availability back to the
 * pane. The click handlers keep references to the context and its model, so both must outlive the
 * pane.
 */
#include "Settings/AboutSettingsForm.hpp"

#include "Settings/AppUpdater.hpp"
#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillabode {

namespace {

/// A flat button that looks like a link and ends with "↗".
QPushButton* link(const QString& title) {
    auto* button = new QPushButton(title + QStringLiteral(" \u2197"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    SettingsWriteLock::markWritesNoSettings(button);
    return button;
}

/// The icon drawn pixel for pixel in a 64 square; nothing when it cannot be read.
QLabel* icon(const std::optional<std::filesystem::path>& path) {
    QPixmap picture;
    if (path) picture.load(QString::fromStdString(path->string()));
    // A missing path and a file that fails to load both leave the pixmap null, so this one test
    // covers them and the caller adds no icon.
    if (picture.isNull()) return nullptr;
    auto* label = new QLabel();
    label->setFixedSize(64, 64);
    // The aspect is kept, so a 128 by 32 picture becomes 64 by 16 inside the fixed square. Fast
    // scaling does not smooth, which keeps pixel edges hard.
    label->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation));
    return label;
}

} // namespace

void AboutSettingsForm::open(SettingsContext& context, const std::string& url, const QString& failure) {
    // Without an opener in the context a click does nothing, and the note keeps what it said.
    if (!context.openURL) return;
    // The answer may come after the pane was closed.
    QPointer<AboutSettingsForm> self(this);
    context.openURL(url, [self, failure](bool opened) {
        if (!self) return;
        // A success also clears the sentence an earlier failure left, so the note speaks of the
        // latest answer.
        self->linkNote_->setText(opened ? QString() : failure);
        self->linkNote_->setVisible(!opened);
    });
}

QString AboutSettingsForm::versionText(const std::optional<std::string>& version) {
    return QStringLiteral("Version ") + (version ? QString::fromStdString(*version) : QStringLiteral("Development"));
}

AboutSettingsForm::AboutSettingsForm(SettingsContext& context, QWidget* parent) : QWidget(parent) {
    auto& model = context.model;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    if (auto* picture = icon(context.icon)) header->addWidget(picture, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    names->addWidget(SettingsStyle::label(context.appName, 20, QFont::DemiBold));
    version_ = SettingsStyle::label(versionText(context.version), 13, QFont::Normal, true);
    names->addWidget(version_);
    header->addLayout(names);
    header->addStretch(1);
    layout->addLayout(header);

    auto* product = new SettingsGroup(QStringLiteral("Quillabode"));
    const QUrl page(QString::fromStdString(context.website));
    // A website text without a scheme parses as a path and has no host; the link then shows the
    // text as given. Only the title is shortened: the click opens the full address.
    website_ = link(page.host().isEmpty() ? QString::fromStdString(context.website) : page.host());
    connect(website_, &QPushButton::clicked, this, [this, &context] {
        open(context, context.website, QStringLiteral("No web browser could open the page."));
    });
    auto* websiteRow = new SettingsRow(QStringLiteral("Website"), std::nullopt, website_);
    product->addRow(websiteRow);
    support_ = link(QString::fromStdString(context.supportEmail));
    connect(support_, &QPushButton::clicked, this, [this, &context] {
        open(context, "mailto:" + context.supportEmail, QStringLiteral("No mail program could open the address."));
    });
    auto* supportRow = new SettingsRow(QStringLiteral("Support"), std::nullopt, support_);
    product->addRow(supportRow);
    // Said beside the links when the desktop had nothing to open one with.
    linkNote_ = new SettingsNote(QString());
    linkNote_->setTextFormat(Qt::PlainText);
    product->addRow(linkNote_);
    linkNote_->hide();
    // A build that names no real service has only a placeholder to show: no page and no address.
    if (!AppUpdater::namesRealService(context.website)) {
        websiteRow->hide();
        supportRow->hide();
    }
    feedback_ = new QPushButton(QStringLiteral("Send feedback…"));
    SettingsWriteLock::markWritesNoSettings(feedback_);
    connect(feedback_, &QPushButton::clicked, this, [&context] {
        if (context.sendFeedback) context.sendFeedback();
    });
    product->addRow(new SettingsRow(QStringLiteral("Feedback"), std::nullopt, feedback_));
    layout->addWidget(product);

    auto* updates = new SettingsGroup(QStringLiteral("Updates"));
    // The switch reads as off while automatic checks are unavailable: available false and
    // preference true give false. The preference itself is left alone, so it shows again once
    // checks become available.
    automatic_ = new SettingsToggle(
        QStringLiteral("Automatically check"), std::nullopt,
        Binding<bool>{[&model] { return model.automaticUpdatesAvailable.get() && model.automaticUpdates.get(); },
                      [&model](bool enabled) {
                          // The model is written before the hook runs, so a hook that reads the
                          // model finds the new value.
                          model.automaticUpdates = enabled;
                          if (model.onAutomaticUpdates) model.onAutomaticUpdates(enabled);
                      },
                      &model});
    updates->addRow(automatic_);
    automaticNote_ = new SettingsNote(QStringLiteral("Automatic checks are not available on this system."));
    automaticNote_->setTextFormat(Qt::PlainText);
    updates->addRow(automaticNote_);
    check_ = new QPushButton(QStringLiteral("Check for updates…"));
    SettingsWriteLock::markWritesNoSettings(check_);
    connect(check_, &QPushButton::clicked, this, [&model] {
        if (model.onCheckUpdates) model.onCheckUpdates();
    });
    updates->addRow(new SettingsRow(QStringLiteral("New version"), std::nullopt, check_));
    // Said beside the button that was pressed when the check reached nothing.
    updateNote_ = new SettingsNote(QString());
    updateNote_->setTextFormat(Qt::PlainText);
    updates->addRow(updateNote_);
    // Serves both the first fill and later changes of the model. The check button is left enabled
    // on purpose of its own: a requested check does not depend on automatic checks being
    // available.
    const auto showUpdateError = [this, &model] {
        const auto& error = model.updateError.get();
        updateNote_->setText(error ? QString::fromStdString(*error) : QString());
        updateNote_->setVisible(error.has_value());
        const bool available = model.automaticUpdatesAvailable.get();
        automatic_->control()->setEnabled(available);
        automaticNote_->setVisible(!available);
    };
    // Shows the state the model already has, without waiting for its next change.
    showUpdateError();
    subscription_ = model.observe(showUpdateError);
    layout->addWidget(updates);
}

} // namespace quillabode
