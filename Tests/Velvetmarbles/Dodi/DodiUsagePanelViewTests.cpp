/*
 * Gives usage snapshots to the panel and checks what it then shows: percentages, details, bar
 * fractions, the connect hint and the folder buttons. PanelRig replaces the world around the panel
 * with counters and lists, so a test can see how often something was asked for and answer a
 * request late. In the panel's arrays, index 0 is Claude's row and index 1 is Codex's. An update
 * with unchanged inputs is skipped, so tests that need a second presentation change the figure
 * slightly.
 */
#include "Dodi/DodiUsagePanelView.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// Dates count seconds from the start of 2001, not from 1970: adding 978307200 gives the Unix time
// 1767225600.
constexpr Date now{788918400}; // 2026-01-01 00:00 UTC

// The callbacks keep this rig's address, so it must not be moved. The panel belongs to the host
// widget, which is declared last but one and so is destroyed, panel included, before the lists and
// counters the callbacks use.
struct PanelRig {
    int statusReads = 0;
    std::optional<ClaudeStatusLineConnector::Status::Kind> status =
        ClaudeStatusLineConnector::Status::Kind::notConnected;
    int refreshes = 0;
    std::vector<std::filesystem::path> revealed;
    /// The opener's answers still to come, in order.
    std::vector<std::function<void(bool)>> answers;
    DodiUsagePanelView* panel;
    QWidget host;
    QuickActionsView::Character dodi{"dodi", "Dodi", true, false, Color{0.2, 0.5, 0.9, 1}};

    PanelRig() {
        DodiUsagePanelView::Environment environment;
        // Reads the field anew at each call, so a test can change the status between updates, and
        // counts the calls to show when none was needed.
        environment.statusLine = [this] {
            ++statusReads;
            return status;
        };
        environment.refresh = [this] { ++refreshes; };
        environment.revealFolder = [this](const std::filesystem::path& folder, std::function<void(bool)> done) {
            revealed.push_back(folder);
            answers.push_back(std::move(done));
        };
        environment.now = [] { return now; };
        environment.home = "/home/ann";
        // A fixed locale and zone keep day names and times the same on every machine.
        environment.formatting = {"en_US", "UTC"};
        panel = new DodiUsagePanelView(std::move(environment), &host);
        // The hint's line breaks depend on the panel's width, so the size is fixed.
        panel->resize(272, 228);
    }
};

// Claude's logs with a reset one hour ahead and no weekly figure, which the panel treats as an
// estimate. Adding a weekly percentage makes the figures exact.
DodiUsageSnapshot claude(double used, DodiSourceState source = DodiSourceState::ready) {
    DodiUsageSnapshot s;
    s.at = now;
    s.claude.hasLogs = true;
    s.claude.usedPercent = used;
    s.claude.resetsAt = now + 3600;
    s.claudeSource = source;
    return s;
}

} // namespace

TEST(DodiUsagePanelView, PercentsRoundHalfAwayFromZeroAndEstimatesSaySo) {
    // The rounding applies to what is left: 62.6 gives 63, and 62.5 gives 63 as well, where
    // rounding half to even would give 62.
    for (const double used : {37.4, 37.5}) {
        PanelRig rig;
        rig.panel->update(claude(used), rig.dodi);
        EXPECT_EQ(rig.panel->values[0]->text(), "63% left") << used;
        EXPECT_TRUE(rig.panel->details[0]->text().startsWith("Resets ≈ "))
            << rig.panel->details[0]->text().toStdString();
        EXPECT_TRUE(rig.panel->details[0]->text().contains(" · estimate\nUpdated just now"));
        ASSERT_TRUE(rig.panel->fractions[0]);
        // The bar takes the unrounded share, 0.625 for 37.5 used, not the 63 shown in the text.
        EXPECT_NEAR(*rig.panel->fractions[0], (100 - used) / 100, 1e-9);
        // Estimates without a connected status line show the hint over Claude's detail.
        EXPECT_FALSE(rig.panel->connectClaude->isHidden());
        EXPECT_TRUE(rig.panel->details[0]->isHidden());
    }
}

TEST(DodiUsagePanelView, ExactFiguresNeedNoHintAndReadNoSettings) {
    PanelRig rig;
    auto s = claude(20);
    // This figure alone turns the estimate into exact numbers. It also tests the rounding: 12.5 is
    // shown as 13.
    s.claude.weekUsedPercent = 12.5;
    rig.panel->update(s, rig.dodi);
    // Exact figures rule the hint out by themselves, so the status line's settings are not even
    // looked up.
    EXPECT_EQ(rig.statusReads, 0);
    EXPECT_TRUE(rig.panel->connectClaude->isHidden());
    const QString detail = rig.panel->details[0]->text();
    EXPECT_TRUE(detail.startsWith("Resets ")) << detail.toStdString();
    EXPECT_TRUE(detail.contains(" · week 13% used")) << detail.toStdString();
    EXPECT_FALSE(rig.panel->details[0]->isHidden());
}

// Only a status line known to be absent brings the hint up. An unknown status, the empty optional,
// hides it just as a connected one does.
TEST(DodiUsagePanelView, TheHintFollowsTheStatusLine) {
    using Kind = ClaudeStatusLineConnector::Status::Kind;
    const std::pair<std::optional<Kind>, bool> cases[] = {
        {Kind::notConnected, true}, {Kind::connected, false}, {Kind::connectedWrapping, false}, {std::nullopt, false}};
    for (const auto& [status, shown] : cases) {
        // A new rig for each case, since a changed status alone does not make a panel present the
        // same snapshot again.
        PanelRig rig;
        rig.status = status;
        rig.panel->update(claude(10), rig.dodi);
        EXPECT_EQ(!rig.panel->connectClaude->isHidden(), shown);
    }
}

TEST(DodiUsagePanelView, TheConnectHintWrapsWithinItsButtonAndKeepsEveryWord) {
    PanelRig rig;
    rig.panel->update(claude(10), rig.dodi);
    ASSERT_FALSE(rig.panel->connectClaude->isHidden());
    const QString text = rig.panel->connectClaude->text();
    const QFontMetrics metrics(rig.panel->connectClaude->font());
    const QStringList lines = text.split('\n');
    EXPECT_LE(lines.size(), 2) << text.toStdString();
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), rig.panel->connectClaude->width() - 8) << line.toStdString();
    // Joining the lines with spaces gives back the whole sentence, so a break may only replace a
    // space and nothing may be shortened with an ellipsis.
    EXPECT_EQ(lines.join(' '), "Estimate · Connect Claude Code for exact numbers");
}

// Partly read logs still give a percentage and a bar, but the detail names the folder instead of
// the reset time.
TEST(DodiUsagePanelView, PartialLogsOfferTheirFolder) {
    PanelRig rig;
    rig.panel->update(claude(10, DodiSourceState::partial), rig.dodi);
    EXPECT_EQ(rig.panel->values[0]->text(), "90% left");
    EXPECT_TRUE(rig.panel->fractions[0]);
    EXPECT_FALSE(rig.panel->folderButtons[0]->isHidden());
    EXPECT_EQ(rig.panel->details[0]->text(), "Read .claude/projects\nUpdated just now");
    rig.panel->folderButtons[0]->click();
    ASSERT_EQ(rig.revealed.size(), 1u);
    // The trailing slash survives normalising, so it is part of what the panel must pass on.
    EXPECT_EQ(rig.revealed[0].lexically_normal(), "/home/ann/.claude/projects/");
    // The row itself asks for a fresh read.
    rig.panel->refreshRows[1]->click();
    // One refresh after two clicks: opening the folder did not also count as a press on a row.
    EXPECT_EQ(rig.refreshes, 1);
}

// A refusal belongs to the row's request for its folder. It stays across updates for as long as
// the row asks, and ends when the folder opens or the logs can be read whole.
TEST(DodiUsagePanelView, AFolderNothingCouldOpenIsSaidInItsRowUntilItOpensOrIsNoLongerAskedFor) {
    PanelRig rig;
    const QString asked = "Read .claude/projects\nUpdated just now";
    const QString refused = "No file manager could open the folder.";
    rig.panel->update(claude(10, DodiSourceState::unreadable), rig.dodi);
    rig.panel->folderButtons[0]->click();
    ASSERT_EQ(rig.answers.size(), 1u);
    // Nothing is said before the desktop answers.
    EXPECT_EQ(rig.panel->details[0]->text(), asked);
    rig.answers[0](false);
    EXPECT_EQ(rig.panel->details[0]->text(), refused);
    EXPECT_EQ(rig.panel->details[0]->toolTip(), refused);
    // A later read that still asks for the folder keeps the note.
    rig.panel->update(claude(11, DodiSourceState::unreadable), rig.dodi);
    EXPECT_EQ(rig.panel->details[0]->text(), refused);
    // Opened the next time: the row reads as before.
    rig.panel->folderButtons[0]->click();
    ASSERT_EQ(rig.answers.size(), 2u);
    rig.answers[1](true);
    EXPECT_EQ(rig.panel->details[0]->text(), asked);

    // Refused again, then the logs read whole: the note goes with the button.
    rig.panel->folderButtons[0]->click();
    // Each click adds one answer, so this is the third click's, index 2.
    rig.answers[2](false);
    rig.panel->update(claude(12), rig.dodi);
    EXPECT_TRUE(rig.panel->folderButtons[0]->isHidden());
    EXPECT_TRUE(rig.panel->details[0]->text().startsWith("Resets ")) << rig.panel->details[0]->text().toStdString();
    // A late answer to a row that no longer asks, or to a bubble that is gone, changes nothing.
    rig.panel->update(claude(13, DodiSourceState::partial), rig.dodi);
    rig.panel->folderButtons[0]->click();
    rig.panel->update(claude(14), rig.dodi);
    // The request was made while the logs were partial, but the row has since gone back to its
    // reset time, which the late refusal must not overwrite.
    rig.answers[3](false);
    EXPECT_TRUE(rig.panel->details[0]->text().startsWith("Resets "));
    rig.panel->update(claude(15, DodiSourceState::partial), rig.dodi);
    rig.panel->folderButtons[0]->click();
    // Deleting the panel also takes it off the host's list of children, so the host does not
    // delete it a second time. The answer after it must not reach the dead panel.
    delete rig.panel;
    rig.answers[4](false);
}

TEST(DodiUsagePanelView, CodexRows) {
    struct Case {
        const char* name;
        std::optional<Date> resetsAt;
        DodiSourceState source;
        const char* value;
        const char* detailStart;
        bool bar;
    };
    // With now at midnight on Thursday 1 January, an hour later is still today, a day and a minute
    // later is 00:01 tomorrow, and three days later is named by its weekday, Sunday. A reset
    // already past makes the old 25% void, so there is neither a percentage nor a bar.
    const Case cases[] = {
        {"later today", now + 3600, DodiSourceState::ready, "75% left", "Resets today ", true},
        {"tomorrow", now + 86400 + 60, DodiSourceState::ready, "75% left", "Resets tomorrow ", true},
        {"in three days", now + 3 * 86400, DodiSourceState::ready, "75% left", "Resets Sun ", true},
        {"no reset", std::nullopt, DodiSourceState::ready, "75% left", "Weekly limit", true},
        {"expired", now - 60, DodiSourceState::ready, "Awaiting update", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        DodiUsageSnapshot s;
        s.at = now;
        s.codexSource = c.source;
        s.codex = DodiCodexUsage{};
        s.codex->usedPercent = 25;
        // 10080 minutes are seven days, which is where "Weekly limit" comes from when no reset
        // time is known.
        s.codex->windowMinutes = 10080;
        s.codex->resetsAt = c.resetsAt;
        rig.panel->update(s, rig.dodi);
        EXPECT_EQ(rig.panel->values[1]->text().toStdString(), c.value);
        EXPECT_TRUE(rig.panel->details[1]->text().startsWith(c.detailStart))
            << rig.panel->details[1]->text().toStdString();
        EXPECT_EQ(rig.panel->fractions[1].has_value(), c.bar);
    }
}

TEST(DodiUsagePanelView, NothingIsPresentedTwiceForTheSameInputs) {
    PanelRig rig;
    // No snapshot yet is a state of its own: the row says it is reading, and has no bar instead of
    // an empty one.
    rig.panel->update(std::nullopt, rig.dodi);
    EXPECT_EQ(rig.panel->values[0]->text(), "Reading…");
    EXPECT_FALSE(rig.panel->fractions[0]);
    rig.status = ClaudeStatusLineConnector::Status::Kind::connected;
    rig.panel->update(std::nullopt, rig.dodi);
    // The status is not among the inputs compared, so the second call stops before presenting and
    // the hint stays as it was.
    EXPECT_EQ(rig.panel->presentations(), 1);
    EXPECT_FALSE(rig.panel->connectClaude->isHidden()) << "the status line connected in between changes nothing";
    rig.panel->update(claude(10), rig.dodi);
    // A snapshot in place of none is a change, so the count goes up.
    EXPECT_EQ(rig.panel->presentations(), 2);
}

TEST(DodiUsagePanelView, SessionsButtonAndBarColours) {
    PanelRig rig;
    // No sessions hide the button, one is shown without a number, and the count appears only when
    // there are several.
    const std::pair<int, std::optional<QString>> counts[] = {
        {0, std::nullopt}, {1, QStringLiteral("Sessions")}, {3, QStringLiteral("Sessions · 3")}};
    for (const auto& [count, title] : counts) {
        rig.panel->setSessionCount(count);
        EXPECT_EQ(rig.panel->sessions->isHidden(), !title);
        if (title) {
            EXPECT_EQ(rig.panel->sessions->text(), *title);
        }
    }
    const QColor red = QColor::fromRgbF(0.85f, 0.26f, 0.22f);
    const QColor amber = QColor::fromRgbF(0.92f, 0.62f, 0.18f);
    // The thresholds belong to the upper band: red ends just below 0.05 left, amber runs from 0.05
    // to just below 0.2, and from 0.2 on the bar has neither colour.
    EXPECT_EQ(rig.panel->barColor(0.049), red);
    EXPECT_EQ(rig.panel->barColor(0.05), amber);
    EXPECT_EQ(rig.panel->barColor(0.199), amber);
    EXPECT_NE(rig.panel->barColor(0.2), amber);
    EXPECT_NE(rig.panel->barColor(0.2), red);
}

TEST(DodiUsagePanelView, ThePointerSideMovesTheContent) {
    PanelRig rig;
    // Setting the side moves nothing by itself; relayout() applies it.
    rig.panel->pointerOnLeft = true;
    rig.panel->relayout();
    EXPECT_EQ(rig.panel->title->x(), 17 + 16);
    rig.panel->pointerOnLeft = false;
    rig.panel->relayout();
    // The title goes from 33 to 20, so the content shifts by 13 pixels while the inset of 16 is
    // the same on both sides.
    EXPECT_EQ(rig.panel->title->x(), 4 + 16);
}
