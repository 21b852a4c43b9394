#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Clocks/WorldClockFormatter.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UUID.hpp"
#include "Ledger/VerivuLedger.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace quillabode {

class DialogueButton;
class VerivuPanel;
class VerivuRow;
class VerivuTextEdit;

/// The content of the ledger panel: today's list (open tasks, notes, a folding Done section) or the earlier
/// days, an entry field, a toast line with Undo, and the panel's buttons. It holds no ledger logic: every user
/// action leaves through a callback and the owner hands the changed ledger back in.
class VerivuPanelView : public QWidget {
public:
    static constexpr int standardWidth = 340;
    /// The content column at the standard width.
    static constexpr int columnWidth = 286;

    explicit VerivuPanelView(Scheduler& scheduler, QWidget* parent = nullptr);
    ~VerivuPanelView() override;

    /// Shows this ledger, keeping the current view (today or earlier days).
    void update(const VerivuLedger& ledger);
    /// Shows a toast for 3 s, or 6 s with the Undo button.
    void flash(const QString& text, bool undo);
    /// Shows a line the user must not miss in the toast's place for `noticeSeconds`; `detail` is its tool tip.
    void notice(const QString& text, const QString& detail);
    static constexpr double noticeSeconds = 12;
    /// Shows why the ledger file cannot be used, in the sub-heading's place and for as long as it is set (an
    /// empty text ends it); `detail` is its tool tip.
    void setProblem(const QString& text, const QString& detail);
    const QString& problem() const { return problem_; }
    /// Puts a line the owner did not take back into the entry field, after what the field holds.
    void giveBack(const QString& line);
    /// Makes the list anew from the last ledger.
    void rebuild();
    /// Colours the heading, texts and buttons from `palette`.
    void applyPalette();
    /// Lays the subviews out at once.
    void layoutNow();
    /// The list may show at most this much: the screen's visible height less the chrome, 120 to 340 points.
    double maxListHeight(double chrome) const;

    DialoguePalette palette = DialoguePalette::zozed;
    /// The locale the earlier days' headings are written in, as the world clocks' days are.
    std::string locale = WorldClockFormatter::systemLocale();
    bool pointerOnLeft = false;
    /// The pointer's tip above the view's bottom edge.
    double pointerY = 72;
    double preferredHeight() const { return preferredHeight_; }
    double fieldHeight() const { return fieldHeight_; }
    bool showingEarlier() const { return showingEarlier_; }
    bool showDone() const { return showDone_; }
    const std::vector<VerivuRow*>& rows() const { return rows_; }
    /// The list's children in display order: rows, day labels and the Done header.
    const std::vector<QWidget*>& listItems() const { return listItems_; }
    const std::optional<VerivuLedger>& ledger() const { return ledger_; }
    const QString& toastText() const { return toastText_; }

    VerivuTextEdit* field;
    QLabel* heading;
    QLabel* sub;
    DialogueButton* close;
    DialogueButton* settings;
    DialogueButton* copy;
    DialogueButton* earlier;
    /// The toast line; its text is the toast fitted to the room beside Copy (toastText() is the whole text).
    QLabel* toast;
    DialogueButton* undoButton;
    QWidget* list;
    QScrollArea* scroll;

    /// The visible height of the view's screen; none (no screen) counts as 800. Tests set it.
    std::function<std::optional<double>()> visibleHeight;

    std::function<void(const QString&)> onAdd;
    std::function<void(const UUID&)> onToggle;
    std::function<void(const UUID&, const QString&)> onEdit;
    std::function<void(const UUID&)> onDelete;
    std::function<void()> onUndo;
    std::function<void(const UUID&, int)> onMove;
    std::function<void()> onCopyDay;
    std::function<void()> onClose;
    std::function<void()> onSettings;

    /// The Earlier/Today button's action.
    void tapEarlier();
    /// The entry field's commands; true when handled.
    bool fieldCommand(int command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class VerivuPanel;
    void addRow(const VerivuItem& item, bool faded, double& y);
    void relayoutList();
    void resizeForList(double content);
    double listContentHeight() const;
    void fieldChanged();
    void clearList();
    void hideToast();
    void setKeyLoop();
    /// Gives the keyboard back to the row that had it, else to the entry field.
    void giveKeyboard(const std::optional<UUID>& focusedRow);

    Scheduler& scheduler_;
    VerivuPanel* panel_ = nullptr;
    bool showingEarlier_ = false;
    std::vector<VerivuRow*> rows_;
    std::vector<QWidget*> listItems_;
    bool showDone_ = false;
    std::optional<VerivuLedger> ledger_;
    Scheduled toastWork_;
    /// The toast's text, whole; the label shows it fitted to its room.
    QString toastText_;
    /// The day's summary (or "Earlier days"), which the sub-heading shows unless there is a problem to show.
    QString summary_ = QStringLiteral("Today");
    QString problem_;
    QString problemDetail_;
    double preferredHeight_ = 200;
    double fieldHeight_ = 26;
    std::set<UUID> knownIDs_;
};

/// The floating window of the ledger beside Verivu. It takes the keyboard without bringing the application's
/// other windows forward; Escape ends a row's edit or closes the panel, and losing the keyboard dismisses it.
class VerivuPanel : public QtPanelWindow {
public:
    explicit VerivuPanel(Scheduler& scheduler);

    VerivuPanelView* view;
    /// The panel stopped having the keyboard.
    std::function<void()> onDismiss;
    /// The view changed the panel's size.
    std::function<void()> onResize;

    void setFrame(const Rect& frame) override;
    /// Escape with no field using it.
    void cancelOperation() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void resignKey() override;
};

} // namespace quillabode
