/*
 * Keeps the day's task ledger in step between memory, its file and the screen. Panel actions,
 * dropped text, the minute timer and the settings page follow one path: make sure the file has
 * been read, change the ledger, save it, then refresh panel and character. While the file cannot
 * be read, changes are refused and nothing is written over it. A failed save leaves the change in
 * memory for a later try. Poses are scheduled tasks that set and clear one shared pose.
 */
#include "Ledger/VerivuController.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ZozedDialogueStyle.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Ledger/PixelDigits.hpp"
#include "Ledger/VerivuPanel.hpp"
#include "Ledger/VerivuRow.hpp"
#include "Ledger/VerivuTextEdit.hpp"
#include "Platform/Screens.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>

#include <limits>

namespace quillabode {

namespace {

// These sizes are handed to the placement in anchor(); the panel's height comes from the view
// instead, since it depends on what the view shows.
constexpr double panelWidth = 340;
constexpr double pointerOffset = 72;
constexpr double reserveWidth = 246;
constexpr double gap = 8;
constexpr Color badgeColor{0.16, 0.24, 0.45, 1};

} // namespace

std::filesystem::path VerivuController::ledgerURL(const std::filesystem::path& applicationSupport) {
    return VerivuStore::defaultURL(applicationSupport);
}

// The ledger starts out fresh for today and is replaced when ledgerRead() succeeds. lifetime_ is
// the last member declared, so it is the first destroyed, before the panel and the timers that its
// callbacks use.
VerivuController::VerivuController(std::weak_ptr<ManifestCharacterController> runtime, Environment environment,
                                   std::optional<std::filesystem::path> store)
    : env_(std::move(environment)), panel_(std::make_unique<VerivuPanel>(env_.scheduler)),
      renderer_(std::move(runtime)), store_(store.value_or(ledgerURL(env_.applicationSupport))),
      ledger_(env_.clock.now(), zone()), lifetime_(this) {
    ledgerRead();
    auto& view = *panel_->view;
    // The character is held weakly and may be gone; the view then keeps the palette it already
    // has.
    if (const auto renderer = renderer_.lock()) {
        const auto& accent = renderer->pack().manifest().accent;
        view.palette = DialoguePalette{ZozedDialogueStyle::ink, ZozedDialogueStyle::paper,
                                       Color{accent.red, accent.green, accent.blue, 1}, ZozedDialogueStyle::hover,
                                       ZozedDialogueStyle::pressed};
    }
    view.applyPalette();
    view.rebuild();

    // A refused line goes back to the entry field, so the user's text is not lost while the file
    // is unreadable.
    view.onAdd = lifetime_.weakly([](VerivuController& self, const QString& line) {
        if (!self.add(line.toStdString())) self.panel_->view->giveBack(line);
    });
    view.onToggle = lifetime_.weakly([](VerivuController& self, const UUID& id) { self.toggle(id); });
    view.onEdit = lifetime_.weakly(
        [](VerivuController& self, const UUID& id, const QString& text) { self.edit(id, text.toStdString()); });
    view.onDelete = lifetime_.weakly([](VerivuController& self, const UUID& id) { self.remove(id); });
    view.onUndo = lifetime_.weakly([](VerivuController& self) { self.undo(); });
    view.onMove = lifetime_.weakly([](VerivuController& self, const UUID& id, int step) { self.move(id, step); });
    view.onCopyDay = lifetime_.weakly([](VerivuController& self) { self.copyDay(); });
    view.onClose = lifetime_.weakly([](VerivuController& self) {
        if (self.onClose) self.onClose();
    });
    view.onSettings = lifetime_.weakly([](VerivuController& self) {
        if (self.onSettings) self.onSettings();
    });
    panel_->onDismiss = lifetime_.weakly([](VerivuController& self) {
        if (self.onDismiss) self.onDismiss();
    });
    panel_->onResize = lifetime_.weakly([](VerivuController& self) { self.anchor(); });

    // Text dropped on the character is added like a typed line, but there is no field to give it
    // back to: a refusal is only logged.
    if (const auto renderer = renderer_.lock())
        renderer->setOnDropText(
            lifetime_.weakly([](VerivuController& self, const std::string& text) { (void)self.add(text); }));
    settingsObserver_ = env_.notifications.addInfoObserver(
        settingsChanged, lifetime_.weakly([](VerivuController& self, const Json& info) { self.applySettings(info); }));
}

// The character and the notification centre can outlive this object, so both registrations are
// taken back here.
VerivuController::~VerivuController() {
    dayTimer_.cancel();
    env_.notifications.removeObserver(settingsObserver_);
    if (const auto renderer = renderer_.lock()) renderer->setOnDropText(nullptr);
}

// Asked afresh at each use, so a change of time zone counts from the next rollover or edit that
// needs it.
TimeZone VerivuController::zone() const { return env_.timeZone ? env_.timeZone() : TimeZone::current(); }

std::vector<PanelWindow*> VerivuController::attachmentWindows() const {
    if (panel_->isVisible()) return {panel_.get()};
    return {};
}

std::string VerivuController::accessibilityValue() const { return statusOverride().value_or(std::string()); }

// A file problem takes precedence over the ledger's own tooltip, and accessibilityValue() repeats
// whichever is chosen.
std::optional<std::string> VerivuController::statusOverride() const {
    if (const auto& problem = ledgerFile_.problem()) return *problem;
    return ledger_.tooltip();
}

bool VerivuController::panelVisible() const { return panel_->isVisible(); }

bool VerivuController::ledgerRead() {
    // Once the file has been read it is not opened again here; from then on the ledger in memory
    // is the one that counts.
    if (!ledgerFile_.unread()) return true;
    // Whatever the file holds may be the user's only copy: it is neither taken as empty nor written over.
    const bool read = ledgerFile_.read(store_.url(), [this] {
        ledger_ = store_.load(env_.clock.now(), zone());
        if (auto aside = store_.takeSetAside()) setAside_ = std::move(aside);
    });
    showFileProblem();
    // A view that has no ledger yet is left alone; the first refresh() gives it one.
    if (read && panel_->view->ledger()) refresh();
    return read;
}

// Runs after each attempt to read or save, so the panel's message also goes away once an attempt
// succeeds.
void VerivuController::showFileProblem() {
    const auto& problem = ledgerFile_.problem();
    panel_->view->setProblem(problem ? QString::fromStdString(*problem) : QString(),
                             QString::fromStdString(store_.url().string()));
}

void VerivuController::save() {
    // The ledger in memory keeps the change and the next change, or the day timer, tries again; the panel says so
    // while it lasts.
    if (ledgerFile_.unread()) return;
    ledgerFile_.save(store_.url(), [this] { store_.save(ledger_); });
    showFileProblem();
    // Something else had taken the ledger's place since the last save: it was kept aside before this one.
    if (auto aside = store_.takeSetAside()) {
        setAside_ = std::move(aside);
        // With the panel closed the path waits in setAside_ until present() opens the panel and
        // tells it.
        if (panel_->isVisible()) tellSetAside();
    }
}

void VerivuController::tellSetAside() {
    if (!setAside_) return;
    panel_->view->notice(
        QStringLiteral("Unreadable ledger kept as %1").arg(QString::fromStdString(setAside_->filename().string())),
        QString::fromStdString(setAside_->string()));
    // Cleared once told, so the notice appears once for each file set aside.
    setAside_.reset();
}

void VerivuController::refresh() {
    // The view must have the new ledger before anchor() asks for its preferred height, or the
    // panel would be sized for the old list.
    panel_->view->update(ledger_);
    if (panel_->isVisible()) anchor();
    redrawCharacter();
    if (const auto renderer = renderer_.lock(); renderer && renderer->onChange) renderer->onChange();
}

void VerivuController::redrawCharacter() {
    if (const auto renderer = renderer_.lock()) {
        renderer->updatePose();
        renderer->redraw();
    }
}

// Called each minute while active, and also before a line is added and when the panel is
// presented.
void VerivuController::rollover() {
    if (!ledgerRead()) return;
    if (!ledger_.rollIfNeeded(env_.clock.now(), zone())) {
        // The day has not changed, but an earlier save failed: this is where the timer tries it
        // again.
        if (ledgerFile_.problem()) save();
        return;
    }
    save();
    refresh();
    // Needs both a gap and something left to do: after a gap of 2 days with 3 open items it says
    // "Welcome back. 3 still open."
    if (ledger_.lastGapDays() >= 1 && ledger_.openCount() >= 1)
        panel_->view->flash(QStringLiteral("Welcome back. %1 still open.").arg(ledger_.openCount()), false);
}

bool VerivuController::add(const std::string& line) {
    // A new day is begun before anything else, so that an empty line after midnight still shows the new day.
    rollover();
    // rollover() reports nothing back, so the state of the file is checked again before the line
    // is taken.
    if (ledgerFile_.unread()) {
        Log::error("Verivu did not add a line: " + ledgerFile_.problem().value_or(std::string()));
        return false;
    }
    // A line that the ledger does not take, such as an empty one, still returns true: false is
    // kept for an unreadable file, and would put the text back into the field.
    if (!ledger_.add(line, env_.clock.now(), zone())) return true;
    save();
    refresh();
    playWrite();
    if (onSound) onSound(InterfaceSoundCue::start);
    return true;
}

void VerivuController::toggle(const UUID& id) {
    if (!ledgerRead()) return;
    // The panel sends only the id, so the present state is looked up first and then reversed.
    bool wasDone = false;
    for (const auto& item : ledger_.today())
        if (item.id == id) {
            wasDone = item.done;
            break;
        }
    if (!ledger_.setDone(id, !wasDone, env_.clock.now())) return;
    save();
    refresh();
    // Reopening an item is saved and shown, but gets neither pose nor sound.
    if (wasDone) return;
    // Ticking the last open item earns the stamp and the completion sound; any earlier one gets
    // the shorter nod.
    if (ledger_.allDone()) {
        play("stamp", 1.4);
        if (onSound) onSound(InterfaceSoundCue::complete);
    } else {
        play("nod", 0.7);
        if (onSound) onSound(InterfaceSoundCue::start);
    }
}

void VerivuController::edit(const UUID& id, const std::string& text) {
    if (!ledgerRead() || !ledger_.edit(id, text)) return;
    save();
    refresh();
}

void VerivuController::remove(const UUID& id) {
    if (!ledgerRead()) return;
    const auto removed = ledger_.deleteItem(id);
    if (!removed) return;
    // There is a single undo slot: deleting a second item replaces the first, which can then no
    // longer be restored.
    lastUndo_ = Undo{removed->item, removed->index};
    save();
    refresh();
    panel_->view->flash(QStringLiteral("Deleted"), true);
}

void VerivuController::undo() {
    if (!lastUndo_ || !ledgerRead()) return;
    // Taken out and cleared before restoring, so a second undo cannot insert the same item twice.
    // The file was checked first, so a refused undo keeps its item.
    const Undo undone = std::move(*lastUndo_);
    lastUndo_.reset();
    ledger_.restore(undone.item, undone.index);
    save();
    refresh();
}

void VerivuController::move(const UUID& id, int step) {
    if (!ledgerRead() || !ledger_.move(id, step)) return;
    save();
    refresh();
}

void VerivuController::copyDay() {
    // An empty day is not the user's day while the file cannot be read.
    if (!ledgerRead()) return;
    const std::string markdown = ledger_.markdown();
    if (env_.copyText) {
        env_.copyText(markdown);
    } else if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdString(markdown));
    }
    panel_->view->flash(QStringLiteral("Copied today as Markdown"), false);
}

void VerivuController::applySettings(const Json& info) {
    if (!ledgerRead()) {
        Log::error("Verivu did not change its settings: " + ledgerFile_.problem().value_or(std::string()));
        return;
    }
    if (info.is_object()) {
        if (const auto carry = info.find("carryOver"); carry != info.end() && carry->is_boolean())
            ledger_.setCarryOver(carry->get<bool>());
        // Only whole, non-negative counts: a negative one would push the cut-off into the future.
        if (const auto keep = info.find("keepDays");
            keep != info.end() && keep->is_number_integer() &&
            !(keep->is_number_unsigned() &&
              keep->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
            // The check above has turned away unsigned values beyond the signed range, such as
            // 9223372036854775808, which would not fit this type. Negative values are dropped
            // next.
            const auto days = keep->get<std::int64_t>();
            if (days >= 0) {
                // Zero becomes no limit, while 30 is stored as 30. Pruning follows at once, so a
                // shorter limit does not wait for the next day.
                ledger_.setKeepDays(days == 0 ? std::nullopt : std::optional<std::int64_t>(days));
                ledger_.prune(env_.clock.now(), zone());
            }
        }
        if (const auto action = info.find("action"); action != info.end() && action->is_string()) {
            if (*action == "erase") {
                ledger_.eraseEverything();
            } else if (*action == "export") {
                exportAll();
            }
        }
    }
    // Reached after an export and after unknown info too, so an earlier failed save is also tried
    // again here.
    save();
    refresh();
}

void VerivuController::exportAll() {
    std::optional<std::filesystem::path> target;
    if (env_.chooseExportFile) {
        target = env_.chooseExportFile(exportName);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromUtf8(exportName),
                                                            QStringLiteral("Plain text (*.md *.txt)"));
        if (!chosen.isEmpty()) target = std::filesystem::path(chosen.toStdString());
    }
    if (!target) return;
    // The current day comes first, then the earlier days in the order the ledger lists them, with
    // a blank line between days.
    std::string text = ledger_.markdown(ledger_.currentDay());
    for (const auto& day : ledger_.historyDays())
        text += "\n\n" + ledger_.markdown(day);
    try {
        writeFileAtomically(*target, text);
    } catch (const std::exception& error) {
        // A failed write is logged and shown but goes no further, so applySettings() still saves
        // and refreshes.
        Log::error(std::string("Verivu could not export its ledger: ") + error.what());
        panel_->view->flash(QString::fromUtf8(exportFailure), false);
    }
}

// The day is checked at once and then every 60 seconds, so a change at midnight shows within about
// a minute. The running timer is also what active() reports.
void VerivuController::activate() {
    rollover();
    dayTimer_ = env_.scheduler.every(60, lifetime_.weakly([](VerivuController& self) { self.rollover(); }));
    redrawCharacter();
}

void VerivuController::deactivate() {
    dayTimer_.cancel();
    panel_->orderOut();
    // Open row edits are committed before the last save, so that text still being typed reaches
    // the ledger first.
    endEditing(true);
    save();
}

void VerivuController::takeKeyboard() {
    // The window must be active for its field to receive keys, so the panel comes to the front
    // before the focus is set.
    panel_->makeKeyAndOrderFront();
    panel_->view->field->setFocus(Qt::OtherFocusReason);
}

void VerivuController::closePanel() { panel_->orderOut(); }

// Ends one row per pass and then starts over, because the list being walked may be gone after a
// commit. It stops when no row is editing, so a row must have left its editing state when its
// endEditing() returns.
void VerivuController::endEditing(bool commit) {
    // Committing may rebuild the list; the rows are read afresh each time.
    for (bool found = true; found;) {
        found = false;
        for (auto* row : panel_->view->rows())
            if (row->isEditing()) {
                row->endEditing(commit);
                found = true;
                break;
            }
    }
}

// Does nothing when the character's pack lacks the pose or when motion is reduced; the callers'
// saves and sounds do not depend on it.
void VerivuController::play(const std::string& name, double seconds) {
    const auto renderer = renderer_.lock();
    if (!renderer || !renderer->pack().manifest().poses.contains(name)) return;
    if (env_.reduceMotion && env_.reduceMotion()) return;
    // Cancels the end of the previous pose, which would otherwise clear the new one too early.
    poseWork_.cancel();
    pose_ = name;
    redrawCharacter();
    poseWork_ = env_.scheduler.after(seconds, lifetime_.weakly([](VerivuController& self) {
        self.pose_.reset();
        self.redrawCharacter();
    }));
}

void VerivuController::playWrite() {
    if (env_.reduceMotion && env_.reduceMotion()) return;
    // Finished steps are dropped here, so the list does not grow with each added line.
    std::erase_if(writeSteps_, [](const Scheduled& step) { return !step.isActive(); });
    const char* poses[] = {"write-1", "write-2", "write-1", "write-2"};
    for (int step = 0; step < 4; ++step) {
        const std::string pose = poses[step];
        // Steps start at 0, 0.18, 0.36 and 0.54 seconds and each pose lasts 0.2, so each overlaps
        // the next start by 0.02 and the resting art does not flash between them.
        writeSteps_.push_back(env_.scheduler.after(
            0.18 * step, lifetime_.weakly([pose](VerivuController& self) { self.play(pose, 0.2); })));
    }
}

bool VerivuController::anchor() {
    const auto renderer = renderer_.lock();
    if (!renderer) return false;
    const PanelBeside beside = renderer->panelBeside();
    const auto visible = beside.visible();
    if (!visible) return false;
    auto& view = *panel_->view;
    const auto placement =
        beside.place(*visible, Size{panelWidth, view.preferredHeight()}, pointerOffset, reserveWidth, gap);
    // An open panel is hidden when it no longer fits, for example after its list has grown.
    if (!placement.canPresent) {
        panel_->orderOut();
        return false;
    }
    // The pointer's side and height are set before the layout and repaint that follow, so both use
    // the new placement.
    view.pointerOnLeft = placement.pointerOnLeft;
    view.pointerY = placement.pointerY;
    view.layoutNow();
    view.QWidget::update();
    // A resize of the panel leads back here through onResize, so an unchanged frame is not set
    // again.
    if (panel_->frame() != placement.frame) panel_->setFrame(placement.frame);
    return true;
}

void VerivuController::draw(QPainter& painter, const QRectF& rect, double unit) {
    if (ledger_.openCount() < 1) return;
    // Measured in the art's own units from its top left corner: with a unit of 2 the badge starts
    // 176 right and 252 down and is 50 by 22. PixelDigits then picks the largest digits that fit,
    // or draws none.
    const QRectF badge(rect.left() + 88 * unit, rect.top() + 126 * unit, 25 * unit, 11 * unit);
    PixelDigits::draw(painter, QString::fromStdString(ledger_.countLabel()), badge,
                      DialoguePainting::color(badgeColor));
}

} // namespace quillabode
