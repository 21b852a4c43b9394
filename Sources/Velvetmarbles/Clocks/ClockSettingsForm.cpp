/*
 * Builds the settings page for the clocks: home zone, list of cities with pin and remove controls,
 * and a search that adds more. The controls don't change the page themselves; each passes a change
 * to edit(), which applies it to state_ and calls save(). A successful save posts a notification
 * that this page also observes, and reload() then reads the store and rebuilds the controls. A
 * failed save rebuilds at once from state_, with an error note. Controls are replaced while their
 * own signal may still be running, so old ones are hidden and deleted later.
 */
#include "Clocks/ClockSettingsForm.hpp"

#include "Clocks/WorldClockCatalog.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace quillabode {

namespace {

// The observer and the post in save() must use the same name, because the page redraws after a
// successful save only by hearing its own notification.
constexpr const char* preferencesChanged = "Quillabode.ClockPreferencesChanged";
// Item data marking the entry that follows the system; the other entries carry a city identifier
// in its place.
const QString systemValue = QStringLiteral("system");

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

ClockSettingsForm::ClockSettingsForm(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
    // Loaded first, because the rebuild at the end of the constructor reads state_.
    state_ = env_.store.load(env_.systemTimeZone());
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(20);

    auto* home = new SettingsGroup(QStringLiteral("Home"));
    picker_ = new QComboBox();
    picker_->setAccessibleName(QStringLiteral("Time zone"));
    picker_->setFixedWidth(200);
    home->addRow(new SettingsRow(QStringLiteral("Time zone"), std::nullopt, picker_));
    layout_->addWidget(home);
    // activated is sent for a user's choice, not when code sets the index, so rebuilding the list
    // can't start an edit.
    QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QString value = picker_->itemData(index).toString();
        edit([value](WorldClockState& state, const TimeZone& system) {
            if (value == systemValue) {
                // Following the system is stored as no identifier at all, not as the zone in force
                // today.
                state.homeTimeZoneIdentifier.reset();
                state.normalize(system);
            } else {
                state.setHome(value.toStdString(), system);
            }
        });
    });

    // An empty group that holds the place in the layout until rebuildCities() swaps in a filled
    // one.
    cities_ = new SettingsGroup(QStringLiteral("Cities"));
    layout_->addWidget(cities_);
    layout_->addWidget(new SettingsNote(QStringLiteral("Pin up to two cities on the tower")));

    auto* add = new SettingsGroup(QStringLiteral("Add city"));
    search_ = new QLineEdit();
    search_->setPlaceholderText(QStringLiteral("City or time zone"));
    search_->setAccessibleName(QStringLiteral("Search"));
    search_->setFixedWidth(240);
    add->addRow(new SettingsRow(QStringLiteral("Search"), std::nullopt, search_));
    resultsArea_ = new QWidget();
    auto* resultsLayout = new QVBoxLayout(resultsArea_);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    add->addRow(resultsArea_);
    layout_->addWidget(add);
    // textChanged also fires when code changes the text, so clearing the field after an addition
    // empties the results too.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { rebuildResults(); });

    errorNote_ = new SettingsNote(QString());
    errorNote_->hide();
    layout_->addWidget(errorNote_);
    layout_->addStretch(1);

    // Registered only once all the widgets exist, since a reload touches the picker, both lists
    // and the note.
    observer_ = NotificationCenter::standard().addObserver(preferencesChanged, [this] { reload(); });
    rebuild();
}

// The observer captures this, so it must be gone before the page is.
ClockSettingsForm::~ClockSettingsForm() { NotificationCenter::standard().removeObserver(observer_); }

void ClockSettingsForm::reload() {
    state_ = env_.store.load(env_.systemTimeZone());
    rebuild();
}

void ClockSettingsForm::rebuild() {
    const TimeZone system = env_.systemTimeZone();
    {
        const QSignalBlocker quiet(picker_);
        picker_->clear();
        picker_->addItem(QStringLiteral("System time zone"), systemValue);
        for (const auto& city : state_.orderedCities(system))
            picker_->addItem(text(city.name), text(city.identifier));
        // The system entry has index 0, so the third city has index 3. findData gives -1 for a
        // home that isn't listed, and the max below turns that into the system entry.
        const int selected =
            state_.homeTimeZoneIdentifier ? picker_->findData(text(*state_.homeTimeZoneIdentifier)) : 0;
        picker_->setCurrentIndex(std::max(selected, 0));
    }
    rebuildCities();
    rebuildResults();
    errorNote_->setVisible(saveError_.has_value());
    errorNote_->setText(saveError_.value_or(QString()));
}

void ClockSettingsForm::rebuildCities() {
    // The old group may hold the control that asked for this; it goes once that control is done.
    auto* group = new SettingsGroup(QStringLiteral("Cities"));
    layout_->replaceWidget(cities_, group);
    cities_->hide();
    cities_->deleteLater();
    cities_ = group;

    const TimeZone system = env_.systemTimeZone();
    // Asked of the state, because the stored identifier is empty while the home follows the
    // system.
    const std::string home = state_.homeCity(system).identifier;
    const auto& pins = state_.pinnedTimeZoneIdentifiers;
    for (const auto& city : state_.orderedCities(system)) {
        const QString name = text(city.name);
        if (city.identifier == home) {
            group->addRow(new SettingsRow(name, std::nullopt,
                                          SettingsStyle::label(QStringLiteral("Home"), 13, QFont::Normal, true)));
            continue;
        }
        const bool pinned = std::find(pins.begin(), pins.end(), city.identifier) != pins.end();
        auto* controls = new QWidget();
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        auto* pin = new SettingsSwitch();
        pin->setAccessibleName(QStringLiteral("Pin ") + name);
        pin->setCheckable(true);
        pin->setChecked(pinned);
        // With two cities pinned the other switches are disabled, while the pinned ones stay
        // usable so that a place can be freed.
        pin->setEnabled(pinned || pins.size() <= 1);
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
        row->addWidget(pin);
        row->addWidget(remove);
        // A copy for the handlers, which run long after the loop's city is gone.
        const std::string identifier = city.identifier;
        // clicked reports the state after the click. setChecked() above doesn't send it, so
        // filling the list changes nothing.
        QObject::connect(pin, &QAbstractButton::clicked, this, [this, identifier](bool on) {
            edit([&](WorldClockState& state, const TimeZone& zone) { state.setPinned(identifier, on, zone); });
        });
        QObject::connect(remove, &QPushButton::clicked, this, [this, identifier] {
            edit([&](WorldClockState& state, const TimeZone& zone) { state.removeCity(identifier, zone); });
        });
        group->addRow(new SettingsRow(name, std::nullopt, controls));
    }
}

std::vector<WorldClockCity> ClockSettingsForm::results() const {
    // Cities already on the list, home included, are left out of the search itself, so they don't
    // use up any of the five places.
    std::set<std::string> excluded;
    for (const auto& city : state_.orderedCities(env_.systemTimeZone()))
        excluded.insert(city.identifier);
    auto found = WorldClockCatalog::builtIn().search(search_->text().toStdString(), excluded);
    if (found.size() > 5) found.resize(5);
    return found;
}

void ClockSettingsForm::rebuildResults() {
    auto* layout = static_cast<QVBoxLayout*>(resultsArea_->layout());
    // takeAt() hands over the layout item but not its widget. The item can be deleted at once; the
    // widget may be the row whose Add button is being handled, so it has to wait.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QString query = search_->text();
    resultsArea_->setVisible(!query.isEmpty());
    if (query.isEmpty()) return;
    const auto found = results();
    if (found.empty()) layout->addWidget(new SettingsNote(QStringLiteral("No match. Try a country or time zone.")));
    for (const auto& city : found) {
        auto* add = new QPushButton(QStringLiteral("Add"));
        add->setAccessibleName(QStringLiteral("Add ") + text(city.name));
        const std::string identifier = city.identifier;
        QObject::connect(add, &QPushButton::clicked, this, [this, identifier] {
            // edit() rebuilds the results and so discards this very button. Deferred deletion
            // keeps the handler and its captures alive for the clear() that follows. The field is
            // cleared even if saving failed, as the new city is then listed from state_.
            edit([&](WorldClockState& state, const TimeZone& zone) { state.addCity(identifier, zone); });
            search_->clear();
        });
        layout->addWidget(new SettingsRow(text(city.name), std::nullopt, add));
    }
}

void ClockSettingsForm::edit(const std::function<void(WorldClockState&, const TimeZone&)>& change) {
    // If adding a city fails to save and the user then pins another, the second save carries both
    // changes. Reloading first would have lost the addition.
    const TimeZone system = env_.systemTimeZone();
    // After a failed store the page's own copy is the newest; otherwise the stored clocks are.
    if (!saveError_) state_ = env_.store.load(system);
    change(state_, system);
    save();
}

void ClockSettingsForm::save() {
    const TimeZone system = env_.systemTimeZone();
    // A save function in the environment takes the place of the store's own; either way a result
    // that tests true means failure.
    const auto error = env_.save ? env_.save(state_, system) : env_.store.save(state_, system);
    if (error) {
        saveError_ = QStringLiteral("Couldn\u2019t save clocks. Try again.");
        // Nothing is posted after a failure, so the page has to redraw itself to show the unsaved
        // change and the note.
        rebuild();
        return;
    }
    // Reset before posting, because the rebuild that follows reads it to decide whether the note
    // shows.
    saveError_.reset();
    // The page hears this too and shows what was stored.
    NotificationCenter::standard().post(preferencesChanged);
}

} // namespace quillabode
