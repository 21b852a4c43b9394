#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePalette.hpp"
#include "DevWatch/DevWatchPanelRow.hpp"
#include "DevWatch/DevWatchRowView.hpp"
#include "Foundation/Geometry.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace quillabode {

class DevWatchScroller;

/// The keep-awake switch: a small pixel toggle.
class DevWatchSwitch : public QAbstractButton {
public:
    explicit DevWatchSwitch(QWidget* parent = nullptr);
    void setDialoguePalette(const DialoguePalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DialoguePalette palette_ = DialoguePalette::zozed;
};

/// Cancel and the proceed button of a question.
class DevWatchConfirmationButtons : public QWidget {
public:
    DevWatchConfirmationButtons(const DialoguePalette& palette, const QString& title, std::function<void()> proceed,
                                std::function<void()> cancel, QWidget* parent = nullptr);
    DialogueButton* cancel() const { return cancel_; }
    DialogueButton* proceed() const { return proceed_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DialogueButton* cancel_;
    DialogueButton* proceed_;
    std::function<void()> onCancel_;
    std::function<void()> onProceed_;
};

/// The content of the watch panel: heading and close button, the status line, the scrolling list of rows,
/// and the keep-awake switch with its note and Settings. A question replaces the list with Cancel and a
/// proceed button until it is answered.
class DevWatchPanelView : public QWidget {
public:
    static constexpr int standardWidth = 380;
    static constexpr int listWidth = 326;

    explicit DevWatchPanelView(QWidget* parent = nullptr);

    /// What brought new rows: the periodic sample, or something the user just did in the panel.
    enum class Cause { sample, user };

    /// Shows the status and switch state; rebuilds the rows only when their key changed, keeping the scroll
    /// position and the focused control. A change inside rows that stay where they are (texts, a button's title
    /// or state) shows at once. While the pointer is over the panel, the rows that a sample adds, removes,
    /// reorders or resizes wait until it leaves, so no row moves under a click being aimed, while the rows on
    /// screen still show the sample's changes inside them; what the user's own click changed shows at once.
    /// Ignored entirely while a question is asked.
    void update(const std::vector<DevWatchPanelRow>& rows, const std::string& status, bool awake,
                Cause cause = Cause::sample);
    /// Asks "<title> <name>?" with the detail below; Cancel takes the keyboard.
    void confirm(const std::string& title, const std::string& name, const std::string& detail,
                 std::function<void()> proceed, std::function<void()> cancel);
    /// Leaves question mode without running its cancel; the next update rebuilds the rows.
    void clearConfirmation();
    /// Escape: cancels a question, else closes.
    void cancelOperation();

    bool confirming() const { return confirming_; }
    double preferredHeight() const { return preferredHeight_; }
    const DialoguePalette& dialoguePalette() const { return palette_; }
    void setDialoguePalette(const DialoguePalette& palette);
    bool pointerOnLeft() const { return pointerOnLeft_; }
    void setPointerOnLeft(bool onLeft);
    double pointerY() const { return pointerY_; }
    void setPointerY(double y);
    /// Forgets the rows' key so the next update rebuilds every row.
    void forgetRows() { lastRowsKey_.reset(); }
    /// Sets the status line alone (the network line between rebuilds).
    void setStatus(const std::string& status);
    void setAwake(bool on);
    /// The line under the switch: where it works, or what this system lacks for it.
    void setAwakeNote(const std::string& note);
    static constexpr const char* awakeNoteText = "Works while Zozuz is out";

    std::function<void()> onClose;
    std::function<void()> onSettings;
    std::function<void(bool)> onAwake;
    /// The rows held while the pointer was over the panel were shown after it left: the height may differ.
    std::function<void()> onRowsReflowed;

    /// Whether the pointer is over the panel; leaving shows the rows held meanwhile. A press in the panel holds
    /// every change of the rows until its release, so that the click it began lands where it was aimed.
    void setPointerInside(bool inside);
    bool pointerInside() const { return pointerInside_; }
    bool holdingRows() const { return heldRows_.has_value(); }
    /// The rows on screen.
    const std::vector<DevWatchPanelRow>& shownRows() const { return shownRows_; }

    // For the owner and for tests.
    QLabel* heading() const { return heading_; }
    QLabel* statusLabel() const { return status_; }
    DialogueButton* closeButton() const { return close_; }
    DialogueButton* settingsButton() const { return settings_; }
    QLabel* awakeLabel() const { return awakeLabel_; }
    QLabel* awakeNote() const { return awakeNote_; }
    DevWatchSwitch* awakeSwitch() const { return awake_; }
    QScrollArea* scroll() const { return scroll_; }
    DevWatchScroller* scroller() const { return scroller_; }
    DevWatchListView* document() const { return document_; }
    const std::vector<QWidget*>& rowButtons() const { return rowButtons_; }
    const std::vector<std::string>& rowButtonIDs() const { return rowButtonIDs_; }
    std::vector<DevWatchRowView*> rowViews() const;
    DevWatchConfirmationButtons* confirmationButtons() const { return confirmation_; }
    /// The keyboard loop: row controls, then the visible switch, Settings and close.
    std::vector<QWidget*> keyLoop() const;
    /// The bubble's body, y up.
    Rect bubble() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Where the rows stand: their identities, kinds and heights in order, nested rows too.
    static std::string placesKey(const std::vector<DevWatchPanelRow>& rows);
    /// The panel's height for a list of rows `listHeight` points tall.
    static double heightForList(int listHeight);
    /// Whether showing `rows` would move a row on screen: rows that come, go or change place or height, or a
    /// panel that changes its height (which places it anew). Rows added below the last move none.
    bool movesShownRows(const std::vector<DevWatchPanelRow>& rows, const std::string& places) const;
    /// Shows `rows` unless their key is the one shown; with `mayWait`, what would move rows under the pointer
    /// waits in `heldRows_`.
    void showRows(const std::vector<DevWatchPanelRow>& rows, bool mayWait);
    void rebuild(const std::vector<DevWatchPanelRow>& rows, std::string key);
    /// Shows the held rows, or what of them may show while the rest must still wait.
    void showHeldRows();
    void build(const std::vector<DevWatchPanelRow>& rows);
    void clearDocument();
    void relayout();
    void linkKeyViews();
    void applyPalette();
    void setHeight(double height);
    void setFooterVisible(bool visible);

    QLabel* heading_;
    QLabel* status_;
    QScrollArea* scroll_;
    DevWatchScroller* scroller_;
    DevWatchListView* document_;
    DevWatchSwitch* awake_;
    QLabel* awakeLabel_;
    QLabel* awakeNote_;
    DialogueButton* settings_;
    DialogueButton* close_;
    DevWatchConfirmationButtons* confirmation_ = nullptr;
    std::vector<QWidget*> rowButtons_;
    std::vector<std::string> rowButtonIDs_;
    /// None: the next update rebuilds whatever the rows.
    std::optional<std::string> lastRowsKey_;
    /// Where the rows last built stand.
    std::string lastPlacesKey_;
    /// The rows last built.
    std::vector<DevWatchPanelRow> shownRows_;
    bool confirming_ = false;
    bool pointerInside_ = false;
    /// A mouse button went down in the panel and is not up yet.
    bool pressing_ = false;
    /// The newest sampled rows, held while they would move rows under the pointer, shown when it leaves.
    std::optional<std::vector<DevWatchPanelRow>> heldRows_;
    std::function<void()> cancelConfirmation_;
    DialoguePalette palette_ = DialoguePalette::zozed;
    bool pointerOnLeft_ = false;
    double pointerY_ = 116;
    double preferredHeight_ = 164;
};

} // namespace quillabode
