#pragma once

#include "Clocks/WorldClockState.hpp"
#include "Clocks/WorldClockStore.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace quillabode {

class SettingsGroup;
class SettingsNote;

/// The clock tower's settings page: the home zone, the tower's cities with their pins, and a search of the
/// city table to add more. Every change is stored at once and announced, so the tower follows.
class ClockSettingsForm : public QWidget {
public:
    struct Environment {
        WorldClockStore store;
        std::function<TimeZone()> systemTimeZone;
        /// Stores the clocks; returns the reason of a failure. Unset, the store saves them.
        std::function<std::optional<std::string>(const WorldClockState&, const TimeZone&)> save = {};
    };

    explicit ClockSettingsForm(Environment environment, QWidget* parent = nullptr);
    ~ClockSettingsForm() override;

    const WorldClockState& state() const { return state_; }
    const std::optional<QString>& saveError() const { return saveError_; }
    /// The cities the search offers now, at most five.
    std::vector<WorldClockCity> results() const;

    // The controls, for tests.
    QComboBox* homePicker() const { return picker_; }
    QLineEdit* searchField() const { return search_; }
    SettingsGroup* citiesGroup() const { return cities_; }
    QWidget* resultsArea() const { return resultsArea_; }

private:
    void reload();
    void rebuild();
    void rebuildCities();
    void rebuildResults();
    /// Applies an edit to the clocks as stored right now, so that a face changed from the tower's panel
    /// while this page is open is not undone by the page's next change.
    void edit(const std::function<void(WorldClockState&, const TimeZone&)>& change);
    void save();

    Environment env_;
    WorldClockState state_;
    std::optional<QString> saveError_;
    QVBoxLayout* layout_;
    QComboBox* picker_;
    SettingsGroup* cities_ = nullptr;
    QLineEdit* search_;
    QWidget* resultsArea_;
    SettingsNote* errorNote_;
    int observer_ = 0;
};

} // namespace quillabode
