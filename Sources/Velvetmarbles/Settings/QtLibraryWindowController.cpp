/*
 * Ties a settings model that exists from construction to a window that is built only when first
 * needed. The window's callbacks tell the model whether it is visible or minimized, and changes of
 * the focus mode make the model publish so that the views redraw. Closing runs through
 * windowShouldClose and keeps the window object, so present can show it again.
 */
#include "Settings/QtLibraryWindowController.hpp"

#include "Focus/ZozedFocusModeSettings.hpp"
#include "Settings/SettingsRoot.hpp"
#include "Settings/SettingsWindow.hpp"

#include <QVBoxLayout>

namespace quillabode {

QtLibraryWindowController::QtLibraryWindowController(Environment environment)
    : login_(std::move(environment.login)), focusMode_(std::move(environment.focusMode)),
      model_(std::make_unique<SettingsModel>(environment.defaults, environment.catalog, environment.control,
                                             login_.get())) {
    context_ = std::make_unique<SettingsContext>(SettingsContext{
        *model_, std::move(environment.characters), focusMode_.get(), login_.get(), std::move(environment.openURL),
        std::move(environment.sendFeedback), QStringLiteral("Quillabode"), std::move(environment.version),
        std::move(environment.icon), std::move(environment.website), std::move(environment.supportEmail),
        std::move(environment.reduceMotion), std::move(environment.characterForms)});
    if (focusMode_) {
        // The group redraws with the model; the switch is announced to the application.
        focusMode_->onStateChanged = [model = model_.get()] { model->publish(); };
        // onFocusModeChanged is looked up when the switch changes, so it may be set after
        // construction; while it is unset, only the model publishes.
        focusMode_->onChanged = [this] {
            model_->publish();
            if (onFocusModeChanged) onFocusModeChanged();
        };
    }
}

void QtLibraryWindowController::makeWindow() {
    if (window_) return;
    window_ = std::make_unique<SettingsWindow>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the root a child of the window, so deleting the window deletes it too;
    // root_ is a borrowed pointer.
    root_ = new SettingsRoot(*context_);
    layout->addWidget(root_);
    root_->onSelectionChanged = [this] { updateInspection(); };
    window_->shouldClose = [this] { windowShouldClose(); };
    window_->minimizedChanged = [this](bool minimized) {
        if (minimized) {
            model_->updateInspection(false, true);
        } else {
            updateInspection();
        }
    };
}

SettingsWindow& QtLibraryWindowController::window() {
    makeWindow();
    return *window_;
}

SettingsRoot& QtLibraryWindowController::root() {
    makeWindow();
    return *root_;
}

QtLibraryWindowController::~QtLibraryWindowController() {
    // The views go before the model and the settings they observe.
    window_.reset();
    // focusMode_ is declared before model_ and is therefore destroyed after it. Its handlers point
    // at the model and at this object, so they must be gone by then.
    if (focusMode_) {
        focusMode_->onStateChanged = nullptr;
        focusMode_->onChanged = nullptr;
    }
}

void QtLibraryWindowController::present(const std::optional<std::string>& page) {
    // The page goes into the model before makeWindow, so views built by a first opening already
    // find the selection.
    if (page) model_->setSelection(SettingsPane(*page));
    model_->refreshLogin();
    makeWindow();
    window_->show();
    // Clears only the minimized bit; a maximized window comes back maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
    updateInspection();
}

void QtLibraryWindowController::setActive(const std::string& active, const std::vector<std::string>& onScreen,
                                          const std::vector<std::string>& available) {
    model_->setActive(active, std::set<std::string>(onScreen.begin(), onScreen.end()),
                      std::set<std::string>(available.begin(), available.end()));
}

void QtLibraryWindowController::updateInspection() {
    // Before a window exists this reports neither visible nor minimized, and does not make one.
    if (!window_) {
        model_->updateInspection(false, false);
        return;
    }
    model_->updateInspection(window_->isVisible(), window_->isMinimized());
}

bool QtLibraryWindowController::isVisible() const { return window_ && window_->isVisible(); }

void QtLibraryWindowController::orderOut() {
    if (!window_) return;
    // Losing the focus is what ends a shortcut recording, so it comes before hiding.
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
    window_->hide();
}

void QtLibraryWindowController::windowShouldClose() {
    if (model_->onSizeEditing) model_->onSizeEditing(false);
    if (model_->onMeterInspected) model_->onMeterInspected(false);
    if (!window_) return;
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
}

} // namespace quillabode
