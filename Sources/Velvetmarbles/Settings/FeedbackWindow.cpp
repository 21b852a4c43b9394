/*
 * Opens the feedback form in a fixed-size dialog and keeps at most one such dialog at a time. Each
 * opening builds a new model from the stored environment, hands it to a view inside the dialog and
 * tracks the dialog through a guarded pointer, which turns null when Qt deletes it.
 */
#include "Settings/FeedbackWindow.hpp"

#include "Platform/QtHttpClient.hpp"
#include "Platform/QtScheduler.hpp"
#include "Remote/ControlKeys.hpp"
#include "Settings/FeedbackRequest.hpp"
#include "Settings/FeedbackView.hpp"

#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace quillabode {

FeedbackWindow::FeedbackWindow(FeedbackEnvironment environment, Scheduler& scheduler)
    : environment_(std::move(environment)), scheduler_(scheduler) {}

FeedbackWindow::~FeedbackWindow() {
    // The dialog has no parent widget, so nothing else would delete it here if it is still open.
    if (window_) delete window_.data();
}

// The client and the instance are allocated once and not deleted, so requests keep a valid client
// until the process ends.
FeedbackWindow& FeedbackWindow::shared() {
    static QtHttpClient* client = new QtHttpClient();
    static QtScheduler scheduler;
    static FeedbackWindow* instance = [] {
        FeedbackEnvironment environment;
        environment.client = client;
        environment.apiBase = [] { return ControlKeys::apiBase(); };
        environment.version = QUILLABODE_VERSION;
        environment.os = FeedbackRequest::currentOSDescription();
        environment.timeout = FeedbackRequest::timeout;
        return new FeedbackWindow(std::move(environment), scheduler);
    }();
    return *instance;
}

FeedbackView* FeedbackWindow::view() const { return window_ ? window_->findChild<FeedbackView*>() : nullptr; }

void FeedbackWindow::show(const std::optional<std::string>& character) {
    if (window_) {
        // Its form and anything typed there go with it; a request under way still finishes.
        QDialog* old = window_;
        window_.clear();
        // Closing also queues a deleteLater(); deleting at once is fine, since Qt drops events
        // pending for a destroyed object.
        old->close();
        delete old;
    }

    auto model = FeedbackModel::make(character, environment_);
    auto* dialog =
        new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(character ? QStringLiteral("Feedback on %1").arg(QString::fromStdString(*character))
                                     : QStringLiteral("Send feedback"));
    dialog->setFixedSize(420, 300);
    // Deferred deletion lets the Cancel button's click handler return before its dialog goes.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);

    // Guarded, as the close callback may run after the dialog is gone.
    QPointer<QDialog> weakDialog(dialog);
    auto* view = new FeedbackView(
        std::move(model),
        [weakDialog] {
            if (weakDialog) weakDialog->close();
        },
        scheduler_, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        dialog->move(available.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    window_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    view->textEditor()->setFocus();
}

} // namespace quillabode
