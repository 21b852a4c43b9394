/*
 * Presses and fills in the widgets of the settings form, then checks the usage service's
 * preferences, the files under a temporary home and the texts on the page. FormRig puts a usage
 * service, an agent service and the form on one manual scheduler, and keeps background reads in a
 * queue, so a read happens only when a test takes it from there. Building the form is a step of
 * its own, make(), because several tests first write settings files, replace the usage service or
 * set the folder opener. The services outlive a form that is reset, which lets a test deliver an
 * answer after the page is gone.
 */
#include "Dodi/DodiSettingsForm.hpp"

#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Foundation/SettingsStore.hpp"
#include "ManualScheduler.hpp"
#include "Settings/ClippedTexts.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsWriteLock.hpp"
#include "TestSupport.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Reads in binary so that comparisons with what a test wrote are byte for byte, line ends
// included. A file that cannot be opened gives an empty string, not an error.
std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The callbacks hold this rig's address, so it must stay where it was built. The folder,
// scheduler, defaults and queue are declared before the services and the form, and therefore are
// destroyed after them.
struct FormRig {
    TemporaryFolder home;
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    // Background tasks in the order they were asked for. Nothing runs them until readEvents() or a
    // test's own loop takes them out.
    std::deque<std::function<void()>> reads;
    std::shared_ptr<DodiUsageService> usage;
    std::shared_ptr<DodiAgentService> agents;
    std::unique_ptr<DodiSettingsForm> form;
    // Copied into the form's environment by make(), so setting it later has no effect on a form
    // already built.
    std::function<void(const std::filesystem::path&, std::function<void(bool)>)> revealFolder;

    std::filesystem::path support() const { return home / ".local/share/Quillabode"; }
    std::filesystem::path claudeSettings() const { return home / ".claude/settings.json"; }

    FormRig() {
        DodiUsageService::Environment environment;
        environment.scheduler = &scheduler;
        environment.defaults = &defaults;
        usage = DodiUsageService::make(std::move(environment));

        DodiAgentService::Environment agentEnvironment;
        agentEnvironment.scheduler = &scheduler;
        // A read takes two steps here: the task waits in the queue, and what it hands back waits
        // in the scheduler until runPosted().
        agentEnvironment.background = [this](std::function<void()> task) { reads.push_back(std::move(task)); };
        agentEnvironment.toMain = [this](std::function<void()> task) { scheduler.post(std::move(task)); };
        // A fixed clock in Unix seconds, the same scale as "ts" in the event lines: 1767225590 is
        // ten seconds ago.
        agentEnvironment.now = [] { return 1767225600.0; };
        agentEnvironment.support = support();
        // Set by hand rather than read from the temporary home, so session tests need not connect
        // anything first.
        agentEnvironment.connections = [] { return DodiAgentService::Connections{true, true, true, true}; };
        agents = DodiAgentService::make(std::move(agentEnvironment));
    }
    // Builds the form from what the rig holds at this moment. Files the form should find on its
    // first look have to be written before this call.
    void make() {
        DodiSettingsForm::Environment environment;
        environment.usage = usage;
        environment.agents = agents;
        // Each call makes a new connector on the temporary home, so the user's own agent settings
        // are never touched. The helper's path leads nowhere, and connecting is expected to work
        // all the same.
        environment.connector = [this](DodiProvider agent) {
            return DodiAgentConnector(home.path(), agent, support(), "/nonexistent/quillabode-agents");
        };
        environment.statusLine = [this] {
            return ClaudeStatusLineConnector(home.path(), home / ".local/share/Velvetmarbles/claude-rate-limits.json",
                                             "/nonexistent/quillabode-agents");
        };
        // The same file readEvents() writes and the Codex test fills by hand; the form looks in it
        // for a sign that Codex has reported.
        environment.events = support() / DodiAgentService::eventsFileName;
        environment.home = home.path();
        environment.now = [this] { return scheduler.now(); };
        environment.revealFolder = revealFolder;
        form = std::make_unique<DodiSettingsForm>(std::move(environment));
    }
    // Replaces the whole events file and runs the resulting reads to their end. The unnamed stream
    // closes at the end of its statement, so the lines are on disk before any task looks for them.
    void readEvents(const std::string& lines) {
        std::filesystem::create_directories(support());
        std::ofstream(support() / DodiAgentService::eventsFileName, std::ios::binary) << lines;
        agents->setInspected(true);
        // Delivering a result may queue another read, hence the loop until the queue is empty.
        // Each task is taken off before it runs, so one that adds to the queue does not disturb
        // this loop.
        while (!reads.empty()) {
            auto task = std::move(reads.front());
            reads.pop_front();
            task();
            scheduler.runPosted();
        }
    }
};

} // namespace

// A budget is whole digits with an optional plus sign, from 1 to 1000000000 inclusive. Spaces,
// separators and digits outside ASCII are refused rather than cleaned up, and a number too large
// for 64 bits gives no value instead of wrapping round.
TEST(DodiSettingsForm, BudgetTexts) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {{"5000", 5000},
                                                                         {"+5000", 5000},
                                                                         {"44,000", std::nullopt},
                                                                         {" 5000", std::nullopt},
                                                                         {"5000 ", std::nullopt},
                                                                         {"0", std::nullopt},
                                                                         {"1", 1},
                                                                         {"1000000000", 1000000000},
                                                                         {"1000000001", std::nullopt},
                                                                         {"-5", std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"+", std::nullopt},
                                                                         {"99999999999999999999", std::nullopt},
                                                                         {"٥٠٠٠", std::nullopt}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(DodiSettingsForm::validBudget(text), value) << text;
}

// Each setText() counts as an edit at once, without Return or a change of focus, so the
// preferences can be checked straight after it.
TEST(DodiSettingsForm, TheBudgetFieldAppliesOnlyValidChanges) {
    FormRig rig;
    rig.make();
    // 44000 is the starting plan's default. With no custom budget there is nothing to reset, so
    // the button starts disabled.
    EXPECT_EQ(rig.form->budget->text(), "44000");
    EXPECT_TRUE(rig.form->budgetNote->isHidden());
    EXPECT_FALSE(rig.form->resetBudget->isEnabled());

    rig.form->budget->setText("44,000");
    EXPECT_FALSE(rig.form->budgetNote->isHidden());
    rig.form->budget->setText("");
    EXPECT_FALSE(rig.form->budgetNote->isHidden());
    EXPECT_EQ(rig.usage->preferences().fiveHourBudget, 44000) << "an invalid text keeps the budget in force";

    // The budget already in force is not marked custom.
    rig.form->budget->setText("44000");
    EXPECT_FALSE(rig.usage->preferences().usesCustomBudget);
    rig.form->budget->setText("+5000");
    EXPECT_EQ(rig.usage->preferences().fiveHourBudget, 5000);
    EXPECT_TRUE(rig.usage->preferences().usesCustomBudget);
    // The plan's default typed over a custom budget stays custom, so the reset stays offered.
    rig.form->budget->setText("44000");
    EXPECT_EQ(rig.usage->preferences().fiveHourBudget, 44000);
    EXPECT_TRUE(rig.usage->preferences().usesCustomBudget);
    EXPECT_TRUE(rig.form->resetBudget->isEnabled());
    // The field already reads 44000 here, so the reset shows only in the custom flag and the
    // button: the flag, not the number, decides whether a budget is custom.
    rig.form->resetBudget->click();
    EXPECT_FALSE(rig.usage->preferences().usesCustomBudget);
    EXPECT_FALSE(rig.form->resetBudget->isEnabled());
    EXPECT_EQ(rig.form->budget->text(), "44000");
}

// Without a custom budget the field follows the plan, from 44000 to 880000. Once 50000 has been
// typed, going back to the first plan leaves it alone.
TEST(DodiSettingsForm, APlanKeepsACustomBudgetOrTakesItsDefault) {
    FormRig rig;
    rig.make();
    rig.form->plan->setCurrentIndex(2);
    // Qt sends activated only for a user's choice, not for setCurrentIndex(), so the test sends it
    // itself after moving the index.
    emit rig.form->plan->activated(2);
    EXPECT_EQ(rig.usage->preferences().plan, DodiPlan::max20x);
    EXPECT_EQ(rig.form->budget->text(), "880000");
    rig.form->budget->setText("50000");
    rig.form->plan->setCurrentIndex(0);
    emit rig.form->plan->activated(0);
    EXPECT_EQ(rig.form->budget->text(), "50000");
    EXPECT_EQ(rig.usage->preferences().fiveHourBudget, 50000);
}

// One button stands for two edits of the same file. If the second fails, the first has to be
// undone, or Claude Code would be left half connected under a button that says "Connect".
TEST(DodiSettingsForm, ClaudeConnectsHooksAndStatusLineTogetherOrNotAtAll) {
    FormRig rig;
    // An output stream creates no directories, so the .claude folder has to exist before the
    // settings are written.
    std::filesystem::create_directories(rig.claudeSettings().parent_path());
    // A status line that is not a command cannot be wrapped: the hooks installed first go again.
    const std::string original = "{\n  \"statusLine\": {\n    \"type\": \"static\"\n  }\n}\n";
    std::ofstream(rig.claudeSettings(), std::ios::binary) << original;
    rig.make();
    rig.form->claudeButton->click();
    EXPECT_FALSE(rig.form->claudeHooks());
    EXPECT_EQ(rig.form->errorNote->text(),
              "The existing Claude Code status line is not a command. It has been left unchanged.");
    EXPECT_FALSE(rig.form->errorNote->isHidden());
    // Compared as bytes: taking the hooks out again must bring back the original spacing as well
    // as the same JSON.
    EXPECT_EQ(read(rig.claudeSettings()), original);
    EXPECT_EQ(rig.form->claudeButton->text(), "Connect");

    // With a plain settings file both go in, and come out again in the other order.
    std::ofstream(rig.claudeSettings(), std::ios::binary | std::ios::trunc) << "{}\n";
    // The same form tries again after the failure. Success must also clear the earlier error, both
    // the stored one and the note.
    rig.form->claudeButton->click();
    EXPECT_TRUE(rig.form->claudeHooks());
    EXPECT_FALSE(rig.form->connectionError());
    EXPECT_TRUE(rig.form->errorNote->isHidden());
    EXPECT_EQ(rig.form->claudeButton->text(), "Disconnect");
    const std::string connected = read(rig.claudeSettings());
    EXPECT_NE(connected.find("statusLine"), std::string::npos);
    EXPECT_NE(connected.find("hooks"), std::string::npos);
    rig.form->claudeButton->click();
    EXPECT_FALSE(rig.form->claudeHooks());
    // Disconnecting leaves no empty "hooks" or "statusLine" entry behind; the file is again just
    // the two braces and the line end.
    EXPECT_EQ(read(rig.claudeSettings()), "{}\n");
}

// `quillabode-agents connect` run while the page was away: the page reads the hooks again when it
// appears, and a "Connect" pressed on a page that still says so never disconnects.
TEST(DodiSettingsForm, ConnectionsMadeOutsideAreReadOnEveryAppearance) {
    // Both agents go through the same steps; only Claude has a status line as well.
    for (const DodiProvider agent : {DodiProvider::claude, DodiProvider::codex}) {
        FormRig rig;
        rig.make();
        QPushButton* button = agent == DodiProvider::claude ? rig.form->claudeButton : rig.form->codexButton;
        const auto hooks = [&] {
            return agent == DodiProvider::claude ? rig.form->claudeHooks() : rig.form->codexHooks();
        };
        // These connectors work on the same home and paths as the form's own, but the form is not
        // told, just as with a change made by another process.
        const auto connector =
            DodiAgentConnector(rig.home.path(), agent, rig.support(), "/nonexistent/quillabode-agents");
        const ClaudeStatusLineConnector statusLine(rig.home.path(),
                                                   rig.home / ".local/share/Velvetmarbles/claude-rate-limits.json",
                                                   "/nonexistent/quillabode-agents");
        const auto connectOutside = [&] {
            connector.connect(false);
            if (agent == DodiProvider::claude) statusLine.connect();
        };
        // Takes things out in the reverse of the order in which connectOutside() puts them in.
        const auto disconnectOutside = [&] {
            if (agent == DodiProvider::claude) statusLine.disconnect();
            connector.disconnect();
        };
        // Showing the page is what makes it read the connections, so the hide and show pairs below
        // stand for leaving and coming back.
        rig.form->show();
        ASSERT_EQ(button->text(), "Connect");

        connectOutside();
        EXPECT_EQ(button->text(), "Connect") << "still the page as it last looked";
        // The press acts on what the button says, not on what the files hold. Simply toggling the
        // current state would remove the hooks just made outside.
        button->click();
        EXPECT_TRUE(connector.connected()) << "Connect disconnected hooks made outside";
        EXPECT_TRUE(hooks());
        EXPECT_EQ(button->text(), "Disconnect");

        // Away and back: disconnected outside, and the page says so on its return.
        rig.form->hide();
        disconnectOutside();
        rig.form->show();
        EXPECT_FALSE(hooks());
        EXPECT_EQ(button->text(), "Connect");
        rig.form->hide();
        connectOutside();
        rig.form->show();
        EXPECT_TRUE(hooks());
        EXPECT_EQ(button->text(), "Disconnect");
        // Now the page says "Disconnect", so the same press does remove them.
        button->click();
        EXPECT_FALSE(connector.connected());
        EXPECT_EQ(button->text(), "Connect");
    }
}

TEST(DodiSettingsForm, WhileTheSettingsTakeNoChangeItsConnectionsStayUsableAndItsPlanIsGreyed) {
    FormRig rig;
    std::filesystem::create_directories(rig.claudeSettings().parent_path());
    std::ofstream(rig.claudeSettings(), std::ios::binary) << "{}\n";
    rig.make();
    rig.form->show();
    // Declared after the rig, so the lock is gone before the form it was given as its root.
    SettingsWriteLock lock;
    lock.setRoot(rig.form.get());
    lock.setLocked(true);
    // Connecting edits the agents' own files; the plan and budget are the application's settings.
    for (QWidget* control :
         std::initializer_list<QWidget*>{rig.form->includeProject, rig.form->claudeButton, rig.form->codexButton})
        EXPECT_TRUE(control->isEnabled()) << control->accessibleName().toStdString();
    EXPECT_FALSE(rig.form->plan->isEnabled());
    EXPECT_FALSE(rig.form->budget->isEnabled());
    // Sends mouse events instead of calling click(), so the box must really take input while the
    // lock is on, not merely report itself enabled.
    QTest::mouseClick(rig.form->includeProject, Qt::LeftButton);
    EXPECT_TRUE(rig.form->includeProject->isChecked());
    rig.form->claudeButton->click();
    EXPECT_TRUE(rig.form->claudeHooks());
    EXPECT_EQ(rig.form->claudeButton->text(), "Disconnect");
}

// An array is valid JSON but has no place for hooks or a status line. The form has to report that
// and leave the file as it is, both on opening and after a press.
TEST(DodiSettingsForm, ASettingsFileThatIsNotAnObjectShowsItsErrorVerbatim) {
    FormRig rig;
    std::filesystem::create_directories(rig.claudeSettings().parent_path());
    std::ofstream(rig.claudeSettings(), std::ios::binary) << "[1, 2]\n";
    rig.make();
    // Already on appearing, the status line's own reading says so.
    ASSERT_TRUE(rig.form->connectionError());
    EXPECT_EQ(*rig.form->connectionError(),
              "settings.json is not a valid JSON object. Fix it before connecting Claude Code.");
    rig.form->claudeButton->click();
    EXPECT_FALSE(rig.form->claudeHooks());
    ASSERT_TRUE(rig.form->connectionError());
    // After the press only a non-empty error is required, since the hooks may word theirs
    // differently from the status line. The note must repeat whichever it is exactly.
    EXPECT_FALSE(rig.form->connectionError()->empty());
    EXPECT_EQ(rig.form->errorNote->text().toStdString(), *rig.form->connectionError());
    EXPECT_EQ(read(rig.claudeSettings()), "[1, 2]\n");
}

// Installed hooks do nothing to the status until Codex has written an event: first the page asks
// for approval, then it says "Connected", and after disconnecting the status is hidden.
TEST(DodiSettingsForm, CodexSaysWhetherItHasReported) {
    FormRig rig;
    rig.make();
    rig.form->codexButton->click();
    EXPECT_TRUE(rig.form->codexHooks());
    EXPECT_EQ(rig.form->codexStatus->text(), "Installed · approve in Codex: /hooks");
    // The needle straddling a read block still counts.
    std::string lines(65536 - 7, 'x');
    lines += R"({"agent":"codex","event":"working","session_id":"s","ts":1767225600})";
    std::ofstream(rig.support() / DodiAgentService::eventsFileName, std::ios::binary) << lines << "\n";
    // The page does not watch the events file; it has to be refreshed to notice the new line.
    rig.form->refresh();
    EXPECT_EQ(rig.form->codexStatus->text(), "Connected");
    // A missing file means no report yet, not an error.
    EXPECT_FALSE(DodiSettingsForm::codexHasReported(rig.home / "missing"));
    rig.form->codexButton->click();
    EXPECT_FALSE(rig.form->codexHooks());
    EXPECT_TRUE(rig.form->codexStatus->isHidden());
}

TEST(DodiSettingsForm, SessionRows) {
    FormRig rig;
    rig.make();
    auto notes = rig.form->sessions->findChildren<SettingsNote*>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->text(), "Waiting for agent activity. Old states expire automatically.");

    // Both events are seconds old by the rig's fixed clock, so neither has expired. Only the first
    // names a working folder and a terminal.
    rig.readEvents(
        R"({"agent":"claude","event":"needs_you","session_id":"abcdef123","ts":1767225590,"cwd":"/home/ann/shop","terminal_bundle_id":"org.invisible-island.xterm"})"
        "\n"
        R"({"agent":"codex","event":"working","session_id":"zyxwvu9","ts":1767225595})"
        "\n");
    const auto buttons = rig.form->sessions->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The agent waiting for an answer comes first although its event is five seconds older than
    // the other.
    EXPECT_EQ(buttons[0]->text(), "NEEDS YOU");
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_EQ(buttons[1]->text(), "WORKING");
    EXPECT_FALSE(buttons[1]->isEnabled()) << "no terminal to return to";
    const auto labels = rig.form->sessions->findChildren<QLabel*>();
    QStringList texts;
    for (auto* label : labels)
        texts << label->text();
    // The row shows the first six characters of the session id, so "abcdef123" becomes "abcdef",
    // and the last part of the working folder, "/home/ann/shop", becomes "shop".
    EXPECT_TRUE(texts.contains("Claude · abcdef"));
    EXPECT_TRUE(texts.contains("shop"));
    EXPECT_TRUE(texts.contains("Codex · zyxwvu"));
}

TEST(DodiSettingsForm, AFolderNothingCouldOpenIsSaidWhenTheDesktopAnswers) {
    FormRig rig;
    // The rig's own usage service has no reader, so this test makes one whose reader always
    // reports Claude's logs as unreadable.
    DodiUsageService::Environment environment;
    environment.scheduler = &rig.scheduler;
    environment.defaults = &rig.defaults;
    environment.background = [&rig](std::function<void()> task) { rig.reads.push_back(std::move(task)); };
    environment.toMain = [&rig](std::function<void()> task) { rig.scheduler.post(std::move(task)); };
    environment.makeReader = [] {
        return [](Date now, const DodiPreferences&) {
            DodiUsageSnapshot snapshot;
            snapshot.at = now;
            snapshot.claudeSource = DodiSourceState::unreadable;
            return snapshot;
        };
    };
    environment.now = [&rig] { return rig.scheduler.now(); };
    // Must come before make(), which hands the current service to the form.
    rig.usage = DodiUsageService::make(std::move(environment));
    std::vector<std::filesystem::path> revealed;
    // Holds back each reply so the test can choose when the desktop answers, even after the form
    // is gone.
    std::vector<std::function<void(bool)>> answers;
    rig.revealFolder = [&](const std::filesystem::path& folder, std::function<void(bool)> done) {
        revealed.push_back(folder);
        answers.push_back(std::move(done));
    };
    rig.make();
    rig.usage->refresh();
    // The folder button appears only once a snapshot has arrived, so the read is carried through
    // before looking for it.
    while (!rig.reads.empty()) {
        auto task = std::move(rig.reads.front());
        rig.reads.pop_front();
        task();
        rig.scheduler.runPosted();
    }
    QPushButton* show = nullptr;
    for (auto* button : rig.form->usageRows->findChildren<QPushButton*>())
        if (button->text() == "Show folder") show = button;
    ASSERT_NE(show, nullptr) << "unreadable logs offer their folder";
    show->click();
    // Nothing is said before the desktop answers.
    EXPECT_TRUE(rig.form->folderNote->isHidden());

    struct Step {
        bool opened;
        bool noteShown;
    };
    // Refused, refused again, then opened: the note follows the latest answer.
    for (const Step step : {Step{false, true}, Step{false, true}, Step{true, false}}) {
        // Every click makes a new request and only the newest is answered. The one made before the
        // loop stays open, and must not hold up those after it.
        show->click();
        answers.back()(step.opened);
        EXPECT_EQ(!rig.form->folderNote->isHidden(), step.noteShown);
        if (step.noteShown) {
            EXPECT_EQ(rig.form->folderNote->text(), "No file manager could open the folder.");
        }
    }
    // One click before the loop and three inside it.
    ASSERT_EQ(revealed.size(), 4u);
    // Normalising keeps a trailing slash, so the folder must be handed over with one to match.
    EXPECT_EQ(revealed[0].lexically_normal(), (rig.home / ".claude/projects/").lexically_normal());
    // An answer after the page has closed changes nothing and does not crash.
    show->click();
    // Destroys the form while its last request is still open; the callback kept in the list
    // outlives it.
    rig.form.reset();
    answers.back()(false);
}

// QFontInfo gives the family actually used for drawing, not the one asked for, so a missing font
// that is silently replaced is seen too.
TEST(DodiSettingsForm, TheBudgetAndTheUsageFiguresAreInTheApplicationFont) {
    FormRig rig;
    rig.make();
    std::vector<QWidget*> figures{rig.form->budget};
    for (auto* value : rig.form->usageRows->findChildren<QPushButton*>())
        if (value->toolTip() == "Refresh usage now") figures.push_back(value);
    ASSERT_EQ(figures.size(), 3u) << "the budget, then Claude's and Codex's usage";
    for (const QWidget* figure : figures) {
        EXPECT_EQ(QFontInfo(figure->font()).family().toStdString(),
                  QFontInfo(QApplication::font()).family().toStdString())
            << figure->metaObject()->className();
        // Qt returns -1 here for a font sized in points, so the size has to be set in pixels.
        EXPECT_EQ(figure->font().pixelSize(), 13);
    }
}

TEST(DodiSettingsForm, ShowsEveryTextWholeAtTheSettingsWindowsWidth) {
    FormRig rig;
    rig.make();
    // The detail column of the 780-point window: the sidebar, the margins and a scroll bar taken off.
    rig.form->setFixedWidth(515);
    rig.form->show();
    // Called after the width is fixed and the page shown, so the search below measures texts as
    // laid out at that width.
    rig.form->appeared();
    EXPECT_EQ(rig.form->projectNote->text(),
              "Saves the full folder path and terminal TTY locally for click-to-jump. For new connections.");
    const auto cut = ClippedTexts::find(*rig.form);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(cut.empty()) << cut.front().toStdString();
}
