/*
 * Lays out the settings window as a sidebar and a detail column and keeps the sidebar in step with
 * the model. A click on a list entry or on About only sets the model's selection; follow() then
 * reads it back and updates the list, the About button and the dots, so changes made elsewhere
 * take the same path. Separately, the state of the settings file is checked whenever the window is
 * shown or activated, and the store's observer reports later changes. Both end in showProblem(),
 * which shows or hides the message and locks or unlocks the detail column.
 */
#include "Settings/SettingsRoot.hpp"

#include "Foundation/SettingsStore.hpp"
#include "Settings/SettingsArt.hpp"
#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsDetail.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillabode {

namespace {

// Item data slot for a pane's raw value. The "Characters" heading has nothing stored here, which
// is how it is told from real entries.
constexpr int paneRole = Qt::UserRole + 1;

enum class Symbol { gear, people, info };

/// Small line icons of our own: the desktop's icon theme may have none.
QIcon symbol(Symbol kind, const QColor& color) {
    // Drawn at twice the 16 by 16 icon size used below, so coordinates and pen width come out
    // halved: the 2.4 pen gives a line about 1.2 wide.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.4));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case Symbol::gear:
        // Eight teeth, 45 degrees apart. Each is drawn pointing up from the centre, from radius 9
        // to 13, after turning the painter; save and restore keep the turns from adding up.
        for (int i = 0; i < 8; ++i) {
            painter.save();
            painter.translate(16, 16);
            painter.rotate(i * 45.0);
            painter.drawLine(QPointF(0, -9), QPointF(0, -13));
            painter.restore();
        }
        painter.drawEllipse(QPointF(16, 16), 8.5, 8.5);
        painter.drawEllipse(QPointF(16, 16), 3.5, 3.5);
        break;
    case Symbol::people:
        painter.drawEllipse(QPointF(12, 11), 4.5, 4.5);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle. From angle
        // 0 it runs over the top, which gives the shoulders: this one peaks at y 18 and ends at y
        // 26.
        painter.drawArc(QRectF(3, 18, 18, 16), 0, 180 * 16);
        painter.drawEllipse(QPointF(22, 10), 3.5, 3.5);
        painter.drawArc(QRectF(17, 16, 13, 13), 0, 180 * 16);
        break;
    case Symbol::info:
        painter.drawEllipse(QPointF(16, 16), 12, 12);
        painter.drawLine(QPointF(16, 14), QPointF(16, 23));
        // The ring above needs an empty brush, while the dot of the "i" is filled, so the brush
        // changes only now.
        painter.setBrush(color);
        painter.drawEllipse(QPointF(16, 9.5), 1, 1);
        break;
    }
    return QIcon(pixmap);
}

/// A character's row in the list: thumbnail, name and role, and a dot while it is on the desktop.
QWidget* characterRow(const SettingsCharacter& character, QLabel** dot) {
    // Returns the row without a parent; the caller hands it to the list. The dot comes back
    // through the pointer so that the caller can name it.
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(new SettingsArt(character.preview, 28), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(SettingsStyle::label(QString::fromStdString(character.name), 13));
    texts->addWidget(SettingsStyle::label(QString::fromStdString(character.role), 11, QFont::Normal, true));
    // The texts take all spare width, which keeps the dot at the right edge.
    layout->addLayout(texts, 1);
    *dot = new QLabel();
    (*dot)->setFixedSize(4, 4);
    (*dot)->setAccessibleName(QStringLiteral("Active"));
    (*dot)->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 200); border-radius: 2px;"));
    layout->addWidget(*dot, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The order matters here. The list is filled before its selection signal is connected, and the
// model's selection is copied to shown_ before the first follow(), so opening the window does not
// count as a change of selection.
SettingsRoot::SettingsRoot(SettingsContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sidebar = new QWidget();
    sidebar->setFixedWidth(200);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QColor ink = palette().color(QPalette::WindowText);
    list_ = new QListWidget();
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFont(SettingsStyle::systemFont(13));
    list_->setIconSize(QSize(16, 16));
    auto addEntry = [this](const QString& title, const QIcon& icon, const SettingsPane& pane) {
        auto* item = new QListWidgetItem(icon, title, list_);
        item->setData(paneRole, QString::fromStdString(pane.rawValue()));
        // Only the height is asked for. A width of 0 keeps a long title from making the list
        // scroll sideways.
        item->setSizeHint(QSize(0, 30));
    };
    addEntry(QStringLiteral("General"), symbol(Symbol::gear, ink), SettingsPane::general());
    addEntry(QStringLiteral("Wyle"), symbol(Symbol::people, ink), SettingsPane::wyle());
    auto* section = new QListWidgetItem(QStringLiteral("Characters"), list_);
    // Without flags the heading can be neither selected nor reached with the arrow keys.
    section->setFlags(Qt::NoItemFlags);
    section->setFont(SettingsStyle::systemFont(11, QFont::DemiBold));
    // Not chosen, yet read: not the pale colour of a disabled row.
    section->setForeground(SettingsStyle::readableSecondary(ink, list_->palette().color(QPalette::Base)));
    section->setSizeHint(QSize(0, 28));
    for (const auto& character : context_.characters) {
        auto* item = new QListWidgetItem(list_);
        item->setData(paneRole, QString::fromStdString(character.id));
        QLabel* dot = nullptr;
        auto* row = characterRow(character, &dot);
        // follow() and showsActiveDot() look the dot up by this name, so the prefix has to stay
        // the same in all three places.
        dot->setObjectName(QString::fromStdString("dot:" + character.id));
        // The list does not take an entry's height from its widget, so it is copied from the row's
        // size hint.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list_->setItemWidget(item, row);
    }
    column->addWidget(list_, 1);

    auto* aboutBox = new QVBoxLayout();
    aboutBox->setContentsMargins(12, 12, 12, 12);
    aboutBox->setSpacing(4);
    about_ = new QPushButton(symbol(Symbol::info, ink), QStringLiteral("About"));
    about_->setFlat(true);
    about_->setCheckable(true);
    about_->setFont(SettingsStyle::systemFont(13));
    about_->setIconSize(QSize(16, 16));
    about_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 8px; border: none; border-radius: 6px; }"
                       "QPushButton:checked { background: rgba(0, 120, 215, 38); }"));
    // A checkable button flips on every click, so clicking About while it is already shown would
    // uncheck it. The selection has not changed then and the model publishes nothing; the direct
    // call to follow() checks the button again.
    connect(about_, &QPushButton::clicked, this, [this] {
        context_.model.setSelection(SettingsPane::about());
        follow();
    });
    aboutBox->addWidget(about_);
    column->addLayout(aboutBox);
    layout->addWidget(sidebar);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    problem_ = new QLabel();
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setFont(SettingsStyle::systemFont(13));
    problem_->setContentsMargins(20, 12, 20, 12);
    problem_->setStyleSheet(QStringLiteral("background: rgba(215, 58, 47, 30);"));
    problem_->hide();
    right->addWidget(problem_);
    detail_ = new SettingsDetail(context_);
    right->addWidget(detail_, 1);
    layout->addLayout(right, 1);

    // The selected entry, not the current one: a list that takes the keyboard without a current entry
    // makes its first one current on its own, and that chooses nothing.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = list_->selectedItems();
        // An emptied selection leaves the model's pane as it is.
        if (selected.isEmpty()) return;
        const auto raw = selected.front()->data(paneRole);
        if (!raw.isValid()) return;
        context_.model.setSelection(SettingsPane(raw.toString().toStdString()));
        follow();
    });
    // Any published change leads here, not just a new selection, so the dots follow onScreen as
    // well.
    subscription_ = context_.model.observe([this] { follow(); });
    // Set first, or follow() would take the restored pane for a new one.
    shown_ = context_.model.selection();
    follow();
    checkSettingsFile();
    // A save that fails a moment after a change, or succeeds later, is said while the window is open.
    problemObserver_ =
        context_.model.defaults().addProblemObserver([this] { showProblem(context_.model.defaults().problem()); });
    list_->setFocus(Qt::OtherFocusReason);
}

// The callback captures this, and the store is not owned by the window, so the observer must be
// gone before the window is.
SettingsRoot::~SettingsRoot() { context_.model.defaults().removeProblemObserver(problemObserver_); }

void SettingsRoot::checkSettingsFile() { showProblem(context_.model.defaults().checkFile()); }

// Called with the result of a fresh check or with the store's current problem. Without a problem
// the text is emptied, the label hidden and the detail column unlocked, so one call undoes an
// earlier message completely.
void SettingsRoot::showProblem(const std::optional<SettingsProblem>& problem) {
    QString text;
    if (problem) {
        switch (problem->kind) {
        case SettingsProblem::Kind::unreadable:
            text = QStringLiteral("Can\u2019t read the settings file: %1. Nothing here can be changed until it can be "
                                  "read and Quillabode is started again.")
                       .arg(QString::fromStdString(problem->text));
            break;
        case SettingsProblem::Kind::readAtNextStart:
            text = QStringLiteral("Quillabode could not read the settings file when it started; quit and start it "
                                  "again to use and change your settings. Nothing here can be changed until then.");
            break;
        case SettingsProblem::Kind::unsaved:
            text = QStringLiteral("%1. Your changes are kept while Quillabode runs and saved as soon as the file "
                                  "can be written.")
                       .arg(QString::fromStdString(problem->text));
            break;
        }
    }
    problem_->setText(text);
    // An unsaved change shows the label too, but whether the column is locked depends on
    // refusesChanges() alone.
    problem_->setVisible(problem.has_value());
    // A change made on the defaults would be lost, or written over the user's own settings: only what writes
    // nothing to the file stays usable. A change that could not be saved yet is kept and saved later.
    detail_->setSettingsLocked(problem && problem->refusesChanges());
}

// Runs both when the window is shown and when it is activated, so it may run twice in a row, and
// onReadAgain must bear being called when nothing has changed.
void SettingsRoot::readFilesAgain() {
    checkSettingsFile();
    if (context_.model.onReadAgain) context_.model.onReadAgain();
}

void SettingsRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readFilesAgain();
}

bool SettingsRoot::event(QEvent* event) {
    // The user may have mended a file and come back to the window. The window passes its activation down to
    // its children; the change of activation itself it keeps.
    if (event->type() == QEvent::WindowActivate) readFilesAgain();
    // The event is passed on after the files were read, so the widget's normal handling still
    // takes place.
    return QWidget::event(event);
}

QListWidgetItem* SettingsRoot::item(const SettingsPane& pane) const {
    // About is a button below the list, so no entry can stand for it.
    if (pane.kind() == SettingsPane::Kind::about) return nullptr;
    const QString raw = QString::fromStdString(pane.rawValue());
    for (int row = 0; row < list_->count(); ++row) {
        auto* entry = list_->item(row);
        // The heading has no data for this role, and an invalid QVariant also converts to a
        // string. The validity test keeps the heading from ever being returned.
        if (entry->data(paneRole).toString() == raw && entry->data(paneRole).isValid()) return entry;
    }
    return nullptr;
}

bool SettingsRoot::showsActiveDot(const std::string& characterID) const {
    const auto* dot = findChild<QLabel*>(QString::fromStdString("dot:" + characterID));
    // Asks whether the dot itself was hidden, not whether it can be seen now. isVisible() would be
    // false for every dot while the window is closed.
    return dot && !dot->isHidden();
}

// Brings the sidebar in line with the model and never writes to it. It can be called any number of
// times: the focus and the callback at the end depend on the selection differing from shown_.
void SettingsRoot::follow() {
    const auto& selection = context_.model.selection();
    {
        // Selecting the entry would otherwise emit itemSelectionChanged and set the model's
        // selection from within its own update. The block ends with the braces, before the rest of
        // the method runs.
        const QSignalBlocker blocker(list_);
        auto* entry = selection ? item(*selection) : nullptr;
        list_->setCurrentItem(entry);
        // With About chosen, or no pane at all, no row may stay highlighted.
        if (!entry) list_->clearSelection();
    }
    // An empty selection compares unequal, so the button is unchecked then too.
    about_->setChecked(selection == SettingsPane::about());
    for (const auto& character : context_.characters)
        if (auto* dot = findChild<QLabel*>(QString::fromStdString("dot:" + character.id)))
            dot->setVisible(context_.model.onScreen->contains(character.id));
    if (selection != shown_) {
        // Updated before the focus change and the callback, so if either leads back into follow()
        // the same change is not announced twice.
        shown_ = selection;
        // The list keeps the keyboard after a click elsewhere changed the pane.
        list_->setFocus(Qt::OtherFocusReason);
        if (onSelectionChanged) onSelectionChanged();
    }
}

} // namespace quillabode
