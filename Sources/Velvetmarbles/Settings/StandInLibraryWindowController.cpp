/*
 * Creates one plain window up front and reuses it for each opening: present() records the
 * requested page in the settings model, writes a name into a centred label and brings the window
 * forward.
 */
#include "Settings/StandInLibraryWindowController.hpp"

#include "Host/CharacterCatalog.hpp"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace quillabode {

StandInLibraryWindowController::StandInLibraryWindowController(SettingsStore& defaults,
                                                               const CharacterCatalog& characters)
    : characters_(characters), model_(defaults, characters), window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QStringLiteral("Quillabode Settings"));
    window_->resize(480, 200);
    page_ = new QLabel(window_.get());
    page_->setTextFormat(Qt::PlainText);
    page_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(page_);
    // Escape closes the window; closing only hides it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
    QObject::connect(escape, &QShortcut::activated, window_.get(), &QWidget::hide);
}

// Defined here, where QWidget is a complete type, because unique_ptr needs the full type to delete
// the window and the header only forward-declares it.
StandInLibraryWindowController::~StandInLibraryWindowController() = default;

void StandInLibraryWindowController::present(const std::optional<std::string>& page) {
    // Without a page the model keeps its earlier selection. The label reads "General" both then
    // and for an id the catalog does not know.
    if (page) model_.setSelection(SettingsPane::character(*page));
    const auto entry = page ? characters_.find(*page) : std::nullopt;
    page_->setText(entry ? QString::fromStdString(entry->name) : QStringLiteral("General"));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool StandInLibraryWindowController::isVisible() const { return window_->isVisible(); }

} // namespace quillabode
