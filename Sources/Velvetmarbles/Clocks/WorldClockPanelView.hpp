#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Clocks/ClockPanelRow.hpp"
#include "Clocks/ClockResultButton.hpp"
#include "Clocks/ClockRowView.hpp"
#include "Clocks/WorldClockCity.hpp"
#include "Clocks/WorldClockSearchSelection.hpp"
#include "Foundation/Geometry.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace quillabode {

/// The content of the world-clock panel: the tower's clocks, one row each, and, once a pinned row is chosen, a
/// search that puts another city on that face. It holds no clock logic: the owner hands it rows and answers
/// its searches through the callbacks.
class WorldClockPanelView : public QWidget {
public:
    static constexpr int standardWidth = 300;
    static constexpr int standardHeight = 262;
    /// The hint's line; a hint that needs a second one makes the panel this much taller.
    static constexpr int hintLineHeight = 16;

    explicit WorldClockPanelView(QWidget* parent = nullptr);

    /// Shows the rows in order, home first. Equal rows cost nothing; only a new count makes new row views.
    void update(const std::vector<ClockPanelRow>& rows);
    /// Shows why no clock can be changed now in the hint's place while browsing; an empty text ends it.
    void setProblem(const QString& problem);
    /// The height the view wants at `width`: the standard one, and a line more while a problem needs two.
    int preferredHeight(int width) const;

    const DialoguePalette& dialoguePalette() const { return palette_; }
    /// Recolours everything and makes the row views again.
    void setDialoguePalette(const DialoguePalette& palette);
    bool pointerOnLeft() const { return pointerOnLeft_; }
    void setPointerOnLeft(bool onLeft);
    double pointerY() const { return pointerY_; }
    void setPointerY(double y);

    /// The panel window looks at every key before it is dispatched; true when the view used it.
    bool handleWindowKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool closeHasFocus);
    /// Escape reached the window: ends a replacement, else closes.
    void cancel();

    std::function<void(const std::string& oldID, const std::string& newIdentifier)> onReplace;
    std::function<std::vector<WorldClockCity>(const std::string& query)> onSearch;
    std::function<std::string(const WorldClockCity&)> onTime;
    std::function<void()> onSettings;
    std::function<void()> onClose;
    /// The preferred height changed: a problem came to need a second line or no longer does.
    std::function<void()> onPreferredHeightChange;

    // For the owner and for tests.
    const std::vector<ClockPanelRow>& rows() const { return rows_; }
    const std::vector<ClockRowView*>& rowViews() const { return rowViews_; }
    const std::vector<ClockResultButton*>& resultButtons() const { return resultButtons_; }
    const std::vector<WorldClockCity>& results() const { return results_; }
    const std::optional<std::string>& editingID() const { return editingID_; }
    const WorldClockSearchSelection& selection() const { return selection_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* emptyLabel() const { return empty_; }
    QLineEdit* searchField() const { return search_; }
    DialogueButton* settingsButton() const { return settings_; }
    DialogueButton* closeButton() const { return close_; }

    /// The bubble's body, y up.
    Rect bubble() const;
    /// Starts replacing the row with the id (the home row opens the settings instead).
    void beginEditing(const std::string& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshResults();
    void endEditing();
    void pickResult(ClockResultButton* button);
    void choose(const WorldClockCity& city);
    void chooseSelection();
    void refreshSelectionMarks();
    void setRowKeyLoop();
    void relayout();
    void applyLabelColours();
    bool problemNeedsTwoLines(int width) const;
    /// Tells the owner when the preferred height is no longer `before`.
    void reportPreferredHeight(int before);

    QLabel* title_;
    QLabel* hint_;
    QString problem_;
    QLineEdit* search_;
    QLabel* empty_;
    DialogueButton* settings_;
    DialogueButton* close_;
    std::vector<ClockRowView*> rowViews_;
    WorldClockSearchSelection selection_;
    std::vector<ClockResultButton*> resultButtons_;
    std::vector<WorldClockCity> results_;
    std::vector<ClockPanelRow> rows_;
    std::optional<std::string> editingID_;
    bool pointerOnLeft_ = false;
    double pointerY_ = 200;
    DialoguePalette palette_ = DialoguePalette::zozed;
};

} // namespace quillabode
