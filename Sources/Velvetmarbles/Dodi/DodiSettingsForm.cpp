/*
 * Builds a settings page out of plain widgets and keeps it in step with two shared services and
 * with connectors that edit the agents' own files. Service observers and edits on the page lead to
 * refresh() or to one of its steps, which draw again from the current state instead of patching
 * what is shown. The hook flags are cached: appeared() and a completed connect or disconnect read
 * them again, refresh() does not. While updating_ is set, text the page puts in its own controls
 * is not stored as the user's edit. Either service may be null, and each use checks for that
 * first.
 */
#include "Dodi/DodiSettingsForm.hpp"

#include "Dodi/DodiAgentFiles.hpp"
#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiInstallLock.hpp"
#include "Dodi/DodiPresentation.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Paths.hpp"
#include "Platform/QtWorkspace.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace quillabode {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The box has no parent yet, so the caller must place it in a row or layout that takes ownership.
// Adding the widgets to the layout makes them children of the box, and they go when it goes.
QWidget* inRow(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

// Empties a holder but keeps its layout, so the rebuild methods can fill the same widget again.
// The holder must already have a layout.
void clear(QWidget* holder) {
    auto* layout = holder->layout();
    // takeAt(0) hands over the item and closes the gap, so index 0 is always the next one, and
    // null ends the loop. A layout item does not own its widget, hence the two deletes.
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) delete widget;
        delete item;
    }
}

} // namespace

DodiSettingsForm::Environment DodiSettingsForm::Environment::standard() {
    Environment environment;
    environment.usage = DodiUsageService::shared();
    environment.agents = DodiAgentService::shared();
    // Factories rather than stored connectors: the page asks for a new one whenever it checks or
    // changes the hooks, so no connector is kept between two uses.
    environment.connector = [](DodiProvider agent) { return DodiAgentConnector::standard(agent); };
    environment.statusLine = [] { return ClaudeStatusLineConnector::standard(); };
    environment.events = DodiAgentFiles::standardSupport() / DodiAgentService::eventsFileName;
    // With no known home the root stands in, so the log folder paths built from it later still
    // have a base.
    environment.home = Paths::home().value_or(std::filesystem::path("/"));
    environment.revealFolder = [](const std::filesystem::path& folder, std::function<void(bool)> done) {
        QtWorkspace::shared().openURL(QtWorkspace::fileURL(folder), std::move(done));
    };
    environment.now = [] { return SystemClock().now(); };
    return environment;
}

// Strips at most one leading sign, demands that the rest be ASCII digits, then parses and checks
// the range. "+500" gives 500 and "007" gives 7, while "", "+", "-5", "1,000" and " 5" give
// nothing.
std::optional<std::int64_t> DodiSettingsForm::validBudget(const std::string& raw) {
    std::string_view digits = raw;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign leaves no digits and is refused here. Because only digits get past this check,
    // from_chars below never meets a second sign, a space or a separator.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still be too many: a 20-digit number does not fit in 64 bits, so from_chars
    // reports an error and leaves value at 0.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The sign was cut off before parsing, so "-5" has become 5 by now and would pass the range
    // check without this line.
    if (negative) return std::nullopt;
    if (value < 1 || value > 1'000'000'000) return std::nullopt;
    return value;
}

// Searches the raw bytes for the exact needle and parses no JSON, so a space after the colon would
// not match. A file that cannot be opened counts as no report.
bool DodiSettingsForm::codexHasReported(const std::filesystem::path& events) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a pipe, which would
    // freeze the window, since this runs while the page is drawn. O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(events.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    static constexpr std::string_view needle = R"("agent":"codex")";
    // Read in blocks, keeping the needle's length minus one across each boundary.
    std::string carry;
    char buffer[65536];
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any data arrives; that is neither the end of the
        // file nor a failure, so the read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        carry.append(buffer, static_cast<std::size_t>(n));
        if (carry.find(needle) != std::string::npos) {
            found = true;
            break;
        }
        // The needle is 15 bytes, so the last 14 are kept. If one block ends in "agent":"co and
        // the next starts with dex", the joined text still matches. 14 bytes cannot hold a whole
        // needle, so nothing is searched in vain, and carry stays below one block plus 15 bytes
        // however long the file is.
        if (carry.size() >= needle.size()) carry.erase(0, carry.size() - (needle.size() - 1));
    }
    ::close(fd);
    return found;
}

// Builds the controls first, then connects the signals, then registers the observers, and draws
// last. The order matters because refresh() touches nearly all the controls, so none of them may
// be missing when a handler or an observer can first run.
DodiSettingsForm::DodiSettingsForm(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* connections = new SettingsGroup(QStringLiteral("Connections"));
    connections->addRow(new SettingsNote(QStringLiteral(
        "Connect installs local hooks for agent status. Only state, session ID, time and terminal app are saved. No "
        "messages or transcripts.")));
    includeProject = new QCheckBox;
    includeProject->setAccessibleName(QStringLiteral("Include project name"));
    connections->addRow(new SettingsRow(QStringLiteral("Project name"), std::nullopt, includeProject));
    // Too long for a row's one line: the note wraps under the row instead of being cut.
    projectNote = new SettingsNote(
        QStringLiteral("Saves the full folder path and terminal TTY locally for click-to-jump. For new connections."));
    connections->addRow(projectNote);
    claudeStatus = SettingsStyle::label(QStringLiteral("Connected"), 13, QFont::Normal, true);
    claudeButton = new QPushButton(QStringLiteral("Connect"));
    connections->addRow(
        new SettingsRow(QStringLiteral("Claude Code"), std::nullopt, inRow({claudeStatus, claudeButton})));
    codexStatus = SettingsStyle::label(QString(), 13, QFont::Normal, true);
    codexButton = new QPushButton(QStringLiteral("Connect"));
    connections->addRow(new SettingsRow(QStringLiteral("Codex"), std::nullopt, inRow({codexStatus, codexButton})));
    // Connecting edits the agents' own files, and the project box only says how: neither is a setting.
    for (QWidget* control : std::initializer_list<QWidget*>{includeProject, claudeButton, codexButton})
        SettingsWriteLock::markWritesNoSettings(control);
    layout->addWidget(connections);
    layout->addWidget(new SettingsNote(QStringLiteral(
        "Claude also shares exact usage through its status line. Existing hooks are preserved and settings backed up. "
        "Disconnect preserves later edits.")));
    layout->addWidget(new SettingsNote(QStringLiteral(
        "Restart agent sessions after connecting. In Codex, open /hooks to review and trust Dodi. Requires a Codex "
        "version with hooks.")));
    errorNote = new SettingsNote(QString());
    // The message comes from an exception and may hold paths or angle brackets. A label left to
    // detect the format could take it for rich text.
    errorNote->setTextFormat(Qt::PlainText);
    errorNote->hide();
    layout->addWidget(errorNote);

    auto* sessionGroup = new SettingsGroup(QStringLiteral("Agent sessions"));
    sessions = new QWidget;
    auto* sessionLayout = new QVBoxLayout(sessions);
    sessionLayout->setContentsMargins(0, 0, 0, 0);
    sessionLayout->setSpacing(0);
    sessionGroup->addRow(sessions);
    layout->addWidget(sessionGroup);
    layout->addWidget(new SettingsNote(QStringLiteral(
        "Done means the turn ended. With project name on, click selects a terminal window, or opens the editor "
        "project. Otherwise the app opens. To change consent, disconnect and reconnect.")));

    auto* estimate = new SettingsGroup(QStringLiteral("Claude estimate"));
    plan = new QComboBox;
    plan->setAccessibleName(QStringLiteral("Plan"));
    plan->setFixedWidth(160);
    // Items follow the order of allDodiPlans, so a combo index is a position in that array.
    // planChosen() indexes the array with it, and refresh() selects by the plan's numeric value,
    // so the enum's values and the array must keep the same order.
    for (const auto each : allDodiPlans)
        plan->addItem(text(std::string(title(each))));
    estimate->addRow(new SettingsRow(QStringLiteral("Plan"), std::nullopt, plan));
    budget = new QLineEdit;
    budget->setPlaceholderText(QStringLiteral("Tokens"));
    budget->setFont(SettingsStyle::monospacedDigitFont(13));
    budget->setAlignment(Qt::AlignRight);
    budget->setFixedWidth(110);
    budget->setAccessibleName(QStringLiteral("5-hour reference budget"));
    estimate->addRow(
        new SettingsRow(QStringLiteral("5-hour reference budget"), std::nullopt,
                        inRow({budget, SettingsStyle::label(QStringLiteral("tokens"), 13, QFont::Normal, true)})));
    resetBudget = new QPushButton(QStringLiteral("Reset to plan default"));
    estimate->addRow(new SettingsRow(QStringLiteral("Reference budget"), std::nullopt, resetBudget));
    layout->addWidget(estimate);
    layout->addWidget(new SettingsNote(QStringLiteral("Local reference only. Actual limits vary.")));
    budgetNote = new SettingsNote(QStringLiteral("Enter 1 to 1,000,000,000 tokens"));
    layout->addWidget(budgetNote);

    auto* usage = new SettingsGroup(QStringLiteral("Usage"));
    usageRows = new QWidget;
    auto* usageLayout = new QVBoxLayout(usageRows);
    usageLayout->setContentsMargins(0, 0, 0, 0);
    usageLayout->setSpacing(0);
    usage->addRow(usageRows);
    layout->addWidget(usage);
    folderNote = new SettingsNote(QString());
    folderNote->setTextFormat(Qt::PlainText);
    folderNote->hide();
    layout->addWidget(folderNote);
    layout->addWidget(new SettingsNote(QStringLiteral("Claude counts input + output, excluding both caches.")));
    layout->addWidget(new SettingsNote(QStringLiteral("Week starts Monday. Blocks and resets are estimates.")));
    layout->addWidget(new SettingsNote(QStringLiteral("Local usage only. Message text stays unread.")));
    layout->addStretch(1);

    QObject::connect(claudeButton, &QPushButton::clicked, this, [this] { claudeAction(); });
    QObject::connect(codexButton, &QPushButton::clicked, this, [this] { codexAction(); });
    // activated comes only from the user's choice, not from setCurrentIndex(), and it also comes
    // when the plan already shown is picked again.
    QObject::connect(plan, &QComboBox::activated, this, [this](int index) { planChosen(index); });
    // textChanged fires for setText() as well as for typing, which is why code that fills the
    // field sets updating_ around the call.
    QObject::connect(budget, &QLineEdit::textChanged, this, [this] { budgetEdited(); });
    QObject::connect(resetBudget, &QPushButton::clicked, this, [this] { resetToDefault(); });

    // The callbacks hold a bare this, so the destructor has to remove them. A new snapshot redraws
    // the whole page, while agent news redraws only the session list.
    if (environment_.usage) usageObservation_ = environment_.usage->addSnapshotObserver([this] { refresh(); });
    if (environment_.agents) agentObservation_ = environment_.agents->addObserver([this] { rebuildSessions(); });
    // Drawn first with an empty field, as before the page has appeared.
    refresh();
    appeared();
}

DodiSettingsForm::~DodiSettingsForm() {
    // Zero means that nothing was registered, the value both observation fields start with.
    if (environment_.usage && usageObservation_) environment_.usage->removeSnapshotObserver(usageObservation_);
    if (environment_.agents && agentObservation_) environment_.agents->removeObserver(agentObservation_);
}

void DodiSettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The hooks may have been connected or removed outside (quillabode-agents) while the page was away.
    appeared();
}

// Reads what refresh() leaves alone: the budget text, the hook flags and the status line's
// condition. It overwrites the budget field with the stored value, so a half-typed or invalid
// entry does not survive the page being shown again.
void DodiSettingsForm::appeared() {
    const DodiPreferences preferences = environment_.usage ? environment_.usage->preferences() : DodiPreferences();
    updating_ = true;
    budget->setText(QString::number(preferences.fiveHourBudget));
    updating_ = false;
    if (environment_.connector) {
        claudeHooks_ = environment_.connector(DodiProvider::claude).connected();
        codexHooks_ = environment_.connector(DodiProvider::codex).connected();
    }
    if (environment_.statusLine) {
        // status() is called only to learn whether it throws. Its message becomes the page's
        // error, and success clears an older one, including an error left by a Codex action.
        try {
            (void)environment_.statusLine().status();
            connectionError_.reset();
        } catch (const std::exception& error) {
            connectionError_ = error.what();
        }
    }
    refresh();
}

// Leaves the budget text as it is, since a snapshot may arrive while the user is typing. An entry
// of "0" therefore stays in the field with its note showing, while the stored budget remains the
// earlier one.
void DodiSettingsForm::refresh() {
    const DodiPreferences preferences = environment_.usage ? environment_.usage->preferences() : DodiPreferences();
    updating_ = true;
    plan->setCurrentIndex(static_cast<int>(preferences.plan));
    updating_ = false;
    // The second test keeps the button usable when the budget differs from the plan's default
    // without being marked as custom.
    resetBudget->setEnabled(preferences.usesCustomBudget ||
                            preferences.fiveHourBudget != defaultBudget(preferences.plan));
    budgetNote->setHidden(validBudget(budget->text().toStdString()).has_value());
    showConnections();
    rebuildSessions();
    rebuildUsage();
}

// Draws from the cached flags and the last error without asking the connectors again. The Codex
// label is the exception: with hooks installed, each call scans the events file, so the wording
// changes at the first redraw after Codex has written an event.
void DodiSettingsForm::showConnections() {
    claudeStatus->setHidden(!claudeHooks_);
    claudeButton->setText(claudeHooks_ ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    codexStatus->setHidden(!codexHooks_);
    if (codexHooks_)
        codexStatus->setText(codexHasReported(environment_.events)
                                 ? QStringLiteral("Connected")
                                 : QStringLiteral("Installed · approve in Codex: /hooks"));
    codexButton->setText(codexHooks_ ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    errorNote->setText(connectionError_ ? text(*connectionError_) : QString());
    errorNote->setHidden(!connectionError_);
}

// Throws away the old rows and builds new ones, so no row has to be matched to its session.
// Without a service the list is empty and the waiting note shows.
void DodiSettingsForm::rebuildSessions() {
    clear(sessions);
    const auto list = environment_.agents ? environment_.agents->sessions() : std::vector<DodiAgentEvent>{};
    if (list.empty()) {
        sessions->layout()->addWidget(
            new SettingsNote(QStringLiteral("Waiting for agent activity. Old states expire automatically.")));
        return;
    }
    for (const auto& event : list) {
        const QString name = event.agent == DodiProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
        // Six characters are enough to tell rows apart at a glance; a shorter ID is shown whole.
        const QString id = text(event.sessionID).left(6);
        auto* jump = new QPushButton(text(std::string(title(event.event))));
        SettingsWriteLock::markWritesNoSettings(jump);
        jump->setEnabled(event.terminalBundleID.has_value());
        jump->setToolTip(QStringLiteral("Return to this session’s tab or project"));
        // The event is captured by copy, because the list it comes from is gone when this method
        // returns and the click comes later.
        QObject::connect(jump, &QPushButton::clicked, this, [this, event] {
            if (environment_.agents) environment_.agents->focus(event);
        });
        const auto project = event.project();
        auto* row = new SettingsRow(name + QStringLiteral(" · ") + id,
                                    project ? std::optional<QString>(text(*project)) : std::nullopt, jump);
        // The ID and project name come from outside the page and are shown literally, even if they
        // look like markup. The note label is checked because a session without a project passes
        // no note.
        row->titleLabel()->setTextFormat(Qt::PlainText);
        if (row->noteLabel()) row->noteLabel()->setTextFormat(Qt::PlainText);
        row->setAccessibleName(text(event.phrase() + (project ? ", " + *project : std::string())));
        sessions->layout()->addWidget(row);
    }
}

// Runs on each refresh. Until a first snapshot exists the rows say "Reading…" in place of an age,
// and the rows themselves come from DodiPresentation, which is asked even without a snapshot.
void DodiSettingsForm::rebuildUsage() {
    clear(usageRows);
    const auto snapshot = environment_.usage ? environment_.usage->snapshot() : std::nullopt;
    const Date now = environment_.now ? environment_.now() : SystemClock().now();
    const std::string updated = snapshot ? snapshot->updatedDescription(now) : "Reading…";
    const auto rows = DodiPresentation::rows(snapshot);
    for (const auto& row : rows) {
        const bool attention = row.needsAttention();
        // A row needing attention leads with its usage text, which takes the place of the window;
        // other rows show the age first and then the window.
        const std::string note = attention ? row.usage + " · " + updated : updated + " · " + row.window;
        auto* value = new QPushButton(text(row.value));
        SettingsWriteLock::markWritesNoSettings(value);
        value->setFlat(true);
        value->setFont(SettingsStyle::monospacedDigitFont(13));
        value->setToolTip(QStringLiteral("Refresh usage now"));
        QObject::connect(value, &QPushButton::clicked, this, [this] {
            if (environment_.usage) environment_.usage->refresh();
        });
        QWidget* content = value;
        if (attention) {
            auto* show = new QPushButton(QStringLiteral("Show folder"));
            SettingsWriteLock::markWritesNoSettings(show);
            // The row carries only a display name, so the agent is found by comparing it: "Claude"
            // selects Claude and any other name selects Codex. Changing that name in the
            // presentation means changing it here too.
            const auto folder =
                logFolderURL(row.name == "Claude" ? DodiProvider::claude : DodiProvider::codex, environment_.home);
            QObject::connect(show, &QPushButton::clicked, this, [this, folder] { revealFolder(folder); });
            content = inRow({value, show});
        }
        auto* settingsRow = new SettingsRow(text(row.name), text(note), content);
        settingsRow->setAccessibleName(text(row.name + ", " + row.value + ", " + row.usage + ", " + row.window));
        usageRows->layout()->addWidget(settingsRow);
    }
    if (snapshot && snapshot->codex && snapshot->codex->planType) {
        auto* planType = new QLabel(text(*snapshot->codex->planType));
        planType->setTextFormat(Qt::PlainText);
        usageRows->layout()->addWidget(new SettingsRow(QStringLiteral("Codex plan"), std::nullopt, planType));
    }
}

void DodiSettingsForm::revealFolder(const std::filesystem::path& folder) {
    if (!environment_.revealFolder) return;
    // The answer may come after the page has closed.
    QPointer<DodiSettingsForm> self(this);
    // The callback holds the guarded pointer, not this: QPointer turns null when the form is
    // destroyed, and the answer is then dropped. A successful opening also clears the note of an
    // earlier failure.
    environment_.revealFolder(folder, [self](bool opened) {
        if (!self) return;
        self->folderNote->setText(opened ? QString() : QStringLiteral("No file manager could open the folder."));
        self->folderNote->setVisible(!opened);
    });
}

// Takes the lock, changes the hooks and the status line, then reads the real state back. A failed
// change returns early with the cached flag untouched, so the button keeps its wording and the
// user can try again.
void DodiSettingsForm::claudeAction() {
    if (!environment_.connector || !environment_.statusLine) return;
    const auto connector = environment_.connector(DodiProvider::claude);
    const auto statusLine = environment_.statusLine();
    // The button does what it says, even when the hooks changed outside since the page last looked: a
    // "Connect" over hooks that are in place leaves them, and only shows them.
    const bool wantsConnected = !claudeHooks_;
    try {
        // The agents tool may be connecting or disconnecting at the same moment.
        const DodiInstallLock lock(connector.support());
        if (wantsConnected && !connector.connected()) {
            connector.connect(includeProject->isChecked());
            try {
                statusLine.connect();
            } catch (...) {
                // Both or neither: the hooks just installed go again.
                try {
                    // A failure while undoing is swallowed so that the bare throw below passes on
                    // the first error, the one that explains why connecting failed.
                    connector.disconnect();
                } catch (...) {
                }
                throw;
            }
        } else if (!wantsConnected) {
            // The status line goes first: if that throws, the hooks are not touched and the button
            // still offers "Disconnect".
            statusLine.disconnect();
            connector.disconnect();
        }
    } catch (const std::exception& error) {
        connectionError_ = error.what();
        showConnections();
        return;
    }
    // Asked again instead of assumed, so the button shows what is now in the agent's files. The
    // lock has already ended with the try block.
    claudeHooks_ = connector.connected();
    try {
        (void)statusLine.status();
    } catch (const std::exception& error) {
        connectionError_ = error.what();
        showConnections();
        return;
    }
    connectionError_.reset();
    showConnections();
    // Reached only when the change and the status check both succeeded, so the services read again
    // at once under the new connection.
    if (environment_.usage) environment_.usage->refresh();
    if (environment_.agents) environment_.agents->refresh();
}

// The same pattern as claudeAction() with hooks alone, so there is no second step to undo. When
// the hooks are already in the wanted state, nothing is edited and only the display catches up.
void DodiSettingsForm::codexAction() {
    if (!environment_.connector) return;
    const auto connector = environment_.connector(DodiProvider::codex);
    const bool wantsConnected = !codexHooks_;
    try {
        const DodiInstallLock lock(connector.support());
        if (wantsConnected && !connector.connected())
            connector.connect(includeProject->isChecked());
        else if (!wantsConnected && connector.connected())
            connector.disconnect();
    } catch (const std::exception& error) {
        connectionError_ = error.what();
        showConnections();
        return;
    }
    codexHooks_ = connector.connected();
    connectionError_.reset();
    showConnections();
    if (environment_.agents) environment_.agents->refresh();
}

void DodiSettingsForm::planChosen(int index) {
    // The index is checked against the array before it is used, since a combo box uses -1 for no
    // selection.
    if (updating_ || !environment_.usage || index < 0 || index >= static_cast<int>(allDodiPlans.size())) return;
    DodiPreferences preferences = environment_.usage->preferences();
    preferences.selectPlan(allDodiPlans[static_cast<std::size_t>(index)]);
    // The field is filled before apply(), while the service still holds the old budget. Going from
    // 100 to 200, budgetEdited() would see 200 against a stored 100 and save it as a custom budget
    // if updating_ were not set.
    updating_ = true;
    budget->setText(QString::number(preferences.fiveHourBudget));
    updating_ = false;
    environment_.usage->apply(preferences);
    refresh();
}

// Runs on each change of the text, so typing 250 applies 2, then 25, then 250. Invalid text shows
// the note and leaves the stored budget alone.
void DodiSettingsForm::budgetEdited() {
    const auto value = validBudget(budget->text().toStdString());
    // Set before the updating_ test, so the note also follows text filled in by the page itself.
    budgetNote->setHidden(value.has_value());
    if (updating_ || !value || !environment_.usage) return;
    DodiPreferences preferences = environment_.usage->preferences();
    // Typing the stored number again, or 0250 for 250, must not turn a plan's default into a
    // custom budget.
    if (*value == preferences.fiveHourBudget) return;
    preferences.setCustomBudget(*value);
    environment_.usage->apply(preferences);
    refresh();
}

void DodiSettingsForm::resetToDefault() {
    if (!environment_.usage) return;
    DodiPreferences preferences = environment_.usage->preferences();
    preferences.resetToPlanDefault();
    // Guarded as in planChosen(): otherwise the default just written to the field would be stored
    // as a custom budget before apply() runs.
    updating_ = true;
    budget->setText(QString::number(preferences.fiveHourBudget));
    updating_ = false;
    environment_.usage->apply(preferences);
    refresh();
}

} // namespace quillabode
