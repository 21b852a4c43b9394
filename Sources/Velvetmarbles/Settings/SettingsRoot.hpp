#pragma once

#include "Foundation/SettingsStore.hpp"
#include "Settings/Observable.hpp"
#include "Settings/SettingsPane.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace quillabode {

struct SettingsContext;
class SettingsDetail;

/// The settings window's content: a sidebar exactly 200 wide listing General, Wyle and every
/// character (a dot marks those on the desktop), with an About button below the list, and the
/// detail column for the selected pane. The selection lives in the model.
class SettingsRoot : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRoot(SettingsContext& context, QWidget* parent = nullptr);
    ~SettingsRoot() override;

    QListWidget* list() const { return list_; }
    QPushButton* aboutButton() const { return about_; }
    SettingsDetail* detail() const { return detail_; }
    /// Says what keeps the settings from being read or saved, while it lasts; hidden otherwise.
    QLabel* problem() const { return problem_; }
    /// Tries the settings file again: while it takes no change the problem shows and what would change it is
    /// greyed; a change that could not be saved is said, and tried again.
    void checkSettingsFile();
    /// The list entry for a pane, or null (About has none).
    QListWidgetItem* item(const SettingsPane& pane) const;
    /// Whether a character's row shows the dot of being on the desktop.
    bool showsActiveDot(const std::string& characterID) const;

    /// After every change of selection, made anywhere.
    std::function<void()> onSelectionChanged;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
    void showProblem(const std::optional<SettingsProblem>& problem);
    /// The settings file, and the files of the pages, are tried again.
    void readFilesAgain();

    SettingsContext& context_;
    QListWidget* list_;
    QPushButton* about_;
    SettingsDetail* detail_;
    QLabel* problem_;
    std::optional<SettingsPane> shown_;
    Subscription subscription_;
    int problemObserver_ = 0;
};

} // namespace quillabode
