#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/QuickActionsView.hpp"
#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiPresentation.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"

#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quillabode {

/// The coding-agent meter's usage inside its quick-actions bubble: a row per agent (Claude above Codex) with
/// the percent left, a thin bar and the reset and updated lines, a "Show folder" button when an agent's logs
/// cannot be read whole, a hint to connect Claude Code's status line while Claude's figures are estimates,
/// and the Settings and Sessions buttons. Clicking a row asks for a fresh read.
class DodiUsagePanelView : public QWidget {
public:
    /// What it reads and opens outside itself; the defaults are the application's.
    struct Environment {
        /// The status of Claude Code's status line; none when it cannot be read.
        std::function<std::optional<ClaudeStatusLineConnector::Status::Kind>()> statusLine;
        /// Asks the usage service for a read now.
        std::function<void()> refresh;
        /// Opens a file viewer on the folder; the completion says, later, whether anything opened it.
        std::function<void(const std::filesystem::path&, std::function<void(bool opened)>)> revealFolder;
        std::function<Date()> now;
        std::filesystem::path home;
        DodiPresentation::Formatting formatting = DodiPresentation::Formatting::current();

        static Environment standard();
    };

    explicit DodiUsagePanelView(QWidget* parent = nullptr);
    DodiUsagePanelView(Environment environment, QWidget* parent);

    /// Presents the snapshot for the character, unless nothing changed since the last call.
    void update(const std::optional<DodiUsageSnapshot>& snapshot, const QuickActionsView::Character& character);
    int sessionCount() const { return sessionCount_; }
    void setSessionCount(int count);

    bool pointerOnLeft = false;
    double pointerY = 116;
    /// Lays the content out again for the pointer's side and redraws.
    void relayout();

    DialogueButton* settings;
    DialogueButton* sessions;
    QPushButton* connectClaude;
    DialogueButton* close;
    QLabel* title;
    std::array<QLabel*, 2> names;
    std::array<QLabel*, 2> values;
    std::array<QLabel*, 2> details;
    std::array<QPushButton*, 2> refreshRows;
    std::array<DialogueButton*, 2> folderButtons;
    /// The fill of each row's bar, 0 to 1.
    std::array<std::optional<double>, 2> fractions;
    DialoguePalette palette = DialoguePalette::zozed;
    /// How many times update() presented (for the unchanged-input rule).
    int presentations() const { return presentations_; }

    std::function<void()> onSettings;
    /// Given the "Sessions" button, as the anchor of the sessions menu.
    std::function<void(QWidget*)> onSessions;
    std::function<void()> onClose;

    /// "Resets ≈ 14:05 · estimate".
    std::string estimatedReset(Date date) const;
    /// "Resets today 14:05", "Resets tomorrow 09:00", "Resets Fri 10:00", as seen at `now`.
    std::string codexReset(Date date, Date now) const;
    /// The bar's colour for a fill.
    QColor barColor(double fraction) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Rect bubble() const;
    double rowTop(int row) const;
    void showFolder(int row);
    void showDetail(int row);

    Environment environment_;
    int sessionCount_ = 0;
    std::string lastUpdated_;
    std::optional<DodiUsageSnapshot> lastSnapshot_;
    std::array<std::string, 2> detailText_;
    /// Rows whose "Show folder" nothing could open, until it opens or the row no longer asks for it.
    std::array<bool, 2> folderRefused_{};
    std::string lastCharacter_;
    bool hasPresented_ = false;
    int presentations_ = 0;
};

} // namespace quillabode
