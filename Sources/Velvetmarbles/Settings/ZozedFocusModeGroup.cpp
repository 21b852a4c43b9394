/*
 * Shows a switch, an install row and an error note whose state lives in a settings object. User
 * actions are passed to that object, and refresh() reads everything back from it, so the widgets
 * hold no state of their own to keep in step. It runs after the switch is flipped, when the
 * changes source notifies, and once at construction.
 */
#include "Settings/ZozedFocusModeGroup.hpp"

#include "Focus/ZozedFocusModeSettings.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsToggle.hpp"

#include <QGuiApplication>
#include <QPushButton>

namespace quillabode {

namespace {

// Passes the length along because a string_view need not end in a null character.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

} // namespace

ZozedFocusModeGroup::ZozedFocusModeGroup(ZozedFocusModeSettings& settings, const ObservableObject& changes,
                                         QWidget* parent)
    : SettingsGroup(text(ZozedFocusModeSettings::groupTitle), parent), settings_(settings) {
    toggle_ = new SettingsToggle(text(ZozedFocusModeSettings::switchTitle), text(ZozedFocusModeSettings::switchNote),
                                 Binding<bool>{[this] { return settings_.enabled(); },
                                               [this](bool enabled) {
                                                   settings_.setEnabled(enabled);
                                                   // The install row and the error note depend on the
                                                   // switch too, so they are updated at once.
                                                   refresh();
                                               },
                                               nullptr});
    addRow(toggle_);
    installButton_ = new QPushButton(text(ZozedFocusModeSettings::installButton));
    connect(installButton_, &QPushButton::clicked, this, [this] { settings_.addShortcuts(); });
    installRow_ = new SettingsRow(text(ZozedFocusModeSettings::installTitle), std::nullopt, installButton_);
    addRow(installRow_);
    error_ = new SettingsNote(QString());
    addRow(error_);
    subscription_ = changes.observe([this] { refresh(); });
    // Only the change to the active state is passed on. The group as context ends the connection
    // when it is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) settings_.applicationBecameActive();
    });
    refresh();
}

void ZozedFocusModeGroup::refresh() {
    toggle_->refresh();
    installRow_->setVisible(settings_.showsInstallRow());
    const auto& error = settings_.installError();
    error_->setText(error ? QString::fromStdString(*error) : QString());
    // An error is kept in the note but hidden while the switch is off.
    error_->setVisible(error.has_value() && settings_.enabled());
}

void ZozedFocusModeGroup::showEvent(QShowEvent* event) {
    SettingsGroup::showEvent(event);
    settings_.appeared();
}

} // namespace quillabode
