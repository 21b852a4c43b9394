#pragma once

#include "Settings/Observable.hpp"
#include "Settings/SettingsPane.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QScrollArea>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillabode {

struct SettingsContext;

/// The detail column: one scrolling, padded page for the selected pane, built afresh when the pane
/// changes and faded in (rising 4 points with the pane spring unless motion is reduced).
class SettingsDetail : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsDetail(SettingsContext& context, QWidget* parent = nullptr);

    /// The pane on show.
    const SettingsPane& pane() const { return pane_; }
    /// The page's current content; replaced on every change of pane.
    QWidget* page() const { return page_; }
    /// The title of a fixed pane, or the character's name in its header.
    QLabel* titleLabel() const { return title_; }
    /// On a character's page: "✓ Active", or null.
    QLabel* activeLabel() const { return active_; }
    /// On a character's page: "Use", or null.
    QPushButton* useButton() const { return use_; }
    /// The form below the title or header.
    QWidget* form() const { return form_; }

    /// While the settings file takes no change, what would change it is greyed on every page shown, and what
    /// writes nothing there stays usable (SettingsWriteLock).
    void setSettingsLocked(bool locked);
    bool settingsLocked() const;

    /// "general" → "General": each word's first letter upper case, the rest lower case.
    static QString capitalized(const std::string& raw);

private:
    void follow();
    void build(const SettingsPane& pane);
    void refreshHeader();

    SettingsContext& context_;
    SettingsPane pane_ = SettingsPane::general();
    QWidget* page_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* active_ = nullptr;
    QPushButton* use_ = nullptr;
    QWidget* form_ = nullptr;
    std::string character_;
    Subscription subscription_;
    SettingsWriteLock* lock_;
};

} // namespace quillabode
