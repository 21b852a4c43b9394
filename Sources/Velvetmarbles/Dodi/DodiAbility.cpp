/*
 * Feeds a character's digits, its attachment and its session menu from two optional services, one
 * for usage and one for agents. A usage change reaches applySnapshot, which stores the new digits
 * and, while active, runs a timer that redraws until the roll from the old digits is over. Agent
 * changes refresh the attachment instead. Both paths end in changed, which does nothing until
 * connect has set the hook. Creation goes through make, because the observers need a shared owner
 * to exist.
 */
#include "Dodi/DodiAbility.hpp"

#include "Characters/ManifestCharacterController.hpp"
#include "Characters/SeasonOneArtworkPainter.hpp"
#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiDigitMotion.hpp"
#include "Dodi/DodiPresentation.hpp"
#include "Dodi/DodiUsagePanelView.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Foundation/Clock.hpp"

#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace quillabode {

namespace {

std::string capitalisedTitle(DodiAgentPhase phase) {
    switch (phase) {
    case DodiAgentPhase::working: return "Working";
    case DodiAgentPhase::needsYou: return "Needs You";
    case DodiAgentPhase::done: return "Done";
    }
    // Reached only by a value outside the named phases; without a default case, compilers can warn
    // when a phase is added but not handled.
    return {};
}

} // namespace

std::shared_ptr<DodiAbility> DodiAbility::make(std::weak_ptr<ManifestCharacterController> runtime,
                                               Environment environment) {
    auto ability = std::shared_ptr<DodiAbility>(new DodiAbility(std::move(runtime), std::move(environment)));
    // A separate step after construction: weak_from_this is empty inside the constructor, so
    // observers added there could never lock the object.
    ability->start();
    return ability;
}

DodiAbility::DodiAbility(std::weak_ptr<ManifestCharacterController> runtime, Environment environment)
    : runtime_(std::move(runtime)), environment_(std::move(environment)) {}

// Observers are removed only where a service and a registration both exist, so an ability that was
// never started is handled too.
DodiAbility::~DodiAbility() {
    roll_.cancel();
    if (environment_.usage && usageObservation_) environment_.usage->removeSnapshotObserver(usageObservation_);
    if (environment_.agents && agentObservation_) environment_.agents->removeObserver(agentObservation_);
}

void DodiAbility::start() {
    if (environment_.agents) {
        // The observer holds the ability weakly, so being registered does not keep it alive, and a
        // late call finds nothing to do.
        agentObservation_ = environment_.agents->addObserver([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->updateAttachment();
                self->changed();
            }
        });
    }
    if (environment_.usage) {
        usageObservation_ = environment_.usage->addSnapshotObserver([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->applySnapshot();
        });
        // The current value arrives at once, as a subscription's first value.
        applySnapshot();
    }
}

void DodiAbility::connect(const AbilityHooks& hooks) {
    // The controller is held weakly and the hook does nothing once it is gone. The pose is updated
    // before the redraw so that the redraw shows the new one.
    onChange = [pack = runtime_] {
        const auto controller = pack.lock();
        if (!controller) return;
        controller->updatePose();
        controller->redraw();
        if (controller->onChange) controller->onChange();
    };
    onOpenActions = hooks.openQuickActions;
}

void DodiAbility::changed() const {
    if (onChange) onChange();
}

void DodiAbility::applySnapshot() {
    snapshot_ = environment_.usage ? environment_.usage->snapshot() : std::nullopt;
    const auto next = DodiDigitMotion::glyphs(snapshot_ ? snapshot_->displayLeftPercent() : std::nullopt);
    // Equal digits start no roll, but the redraw at the end still runs, since the provider may
    // have changed.
    if (next != digits_) {
        // A change in mid-roll starts again from the digits the last roll was heading for, not
        // from what is half shown.
        oldDigits_ = digits_;
        digits_ = next;
        rollStarted_ = environment_.clock.uptime();
        roll_.cancel();
        const bool reduceMotion = environment_.reduceMotion && environment_.reduceMotion();
        // Without a timer, rollRows reports a finished roll, so the new digits stand at once.
        if (active_ && !reduceMotion) {
            roll_ = environment_.scheduler.every(
                rollInterval,
                [weak = weak_from_this()] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Each tick draws first and then checks the time, so the roll runs until the
                    // first tick at or past the duration; stopRoll then ends the timer from inside
                    // its own callback.
                    self->changed();
                    if (self->environment_.clock.uptime() - self->rollStarted_ >= DodiDigitMotion::duration)
                        self->stopRoll();
                },
                TimerPrecision::precise);
        }
    }
    changed();
}

void DodiAbility::stopRoll() {
    roll_.cancel();
    // Old and new digits become the same, leaving nothing to roll from.
    oldDigits_ = digits_;
    changed();
}

int DodiAbility::rollRows() const {
    // No running timer counts as a finished roll, whatever the clock says.
    if (!roll_.isActive()) return DodiDigitMotion::rollRowCount;
    const bool reduceMotion = environment_.reduceMotion && environment_.reduceMotion();
    return DodiDigitMotion::rows(environment_.clock.uptime() - rollStarted_, reduceMotion);
}

// A dash stands for no snapshot as well as for a snapshot without a most used provider.
char32_t DodiAbility::providerLetter() const {
    const auto provider = snapshot_ ? snapshot_->mostUsedProvider() : std::nullopt;
    if (provider == DodiProvider::codex) return U'X';
    if (provider == DodiProvider::claude) return U'C';
    return U'-';
}

void DodiAbility::draw(QPainter& painter, const QRectF& rect, double unit) {
    const auto provider = snapshot_ ? snapshot_->mostUsedProvider() : std::nullopt;
    SeasonOneArtworkPainter::drawDodi(painter, rect, unit, snapshot_ ? snapshot_->displayLeftPercent() : std::nullopt,
                                      providerLetter(), provider == DodiProvider::claude, oldDigits_, rollRows());
}

std::string DodiAbility::accessibilityValue() const {
    const std::string usage = DodiPresentation::accessibility(snapshot_);
    if (environment_.agents) {
        // An urgent session is spoken before the usage, so what needs attention is heard first.
        if (const auto urgent = environment_.agents->urgent())
            return urgent->phrase() + ". " + std::string(title(urgent->event)) + ". " + usage;
    }
    return usage;
}

void DodiAbility::activate() {
    // Set before the services are told, so a snapshot reported during these calls can already
    // roll.
    active_ = true;
    if (environment_.usage) environment_.usage->setDesktopActive(true);
    if (environment_.agents) environment_.agents->setDesktop(true);
    updateAttachment();
}

void DodiAbility::deactivate() {
    // Cleared before the roll is stopped and the services are told, so a snapshot arriving
    // meanwhile cannot start a new roll.
    active_ = false;
    stopRoll();
    if (environment_.usage) environment_.usage->setDesktopActive(false);
    if (environment_.agents) environment_.agents->setDesktop(false);
}

void DodiAbility::motionChanged() {
    // Settles the digits by hand rather than through stopRoll, which would redraw once more before
    // the redraw below.
    if (environment_.reduceMotion && environment_.reduceMotion() && roll_.isActive()) {
        roll_.cancel();
        oldDigits_ = digits_;
    }
    changed();
}

void DodiAbility::quickActionsVisible(bool visible) {
    // Repeated reports of the same visibility leave the attachment alone.
    if (actionsVisible == visible) return;
    actionsVisible = visible;
    updateAttachment();
}

// Gives, for example, "Codex · shop — Needs You"; without a project, the session "3f9a2b7c" is
// shown as "3f9a2b".
std::string DodiAbility::sessionTitle(const DodiAgentEvent& event) {
    std::string name = event.agent == DodiProvider::codex ? "Codex" : "Claude";
    std::string where;
    if (const auto project = event.project()) {
        where = *project;
    } else {
        // Six characters, not bytes: an identifier may hold letters of any script.
        const QString id = QString::fromStdString(event.sessionID);
        where = id.left(6).toStdString();
    }
    return name + " · " + where + " — " + capitalisedTitle(event.event);
}

std::unique_ptr<QMenu> DodiAbility::makeSessionsMenu() const {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Sessions"));
    const auto sessions = environment_.agents ? environment_.agents->sessions() : std::vector<DodiAgentEvent>{};
    for (const auto& session : sessions) {
        // A folder name is plain text: an ampersand in it must not become a keyboard accelerator.
        auto* item = menu->addAction(QString::fromStdString(sessionTitle(session)).replace('&', QStringLiteral("&&")));
        QObject::connect(item, &QAction::triggered, menu.get(),
                         [agents = std::weak_ptr<DodiAgentService>(environment_.agents), session] {
                             if (auto service = agents.lock()) service->focus(session);
                         });
    }
    // A disabled line stands in for an empty list, so the menu still has something to show.
    if (menu->actions().isEmpty()) menu->addAction(QStringLiteral("No sessions right now"))->setEnabled(false);
    return menu;
}

void DodiAbility::showSessionsMenu(QWidget* anchor) {
    // popup returns at once, so a unique_ptr would destroy the menu while it is on screen.
    // Ownership is released and the menu deletes itself on closing.
    auto* menu = makeSessionsMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Its top edge 4 points above the button's, as the button's own menu.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, -4)) : QCursor::pos();
    menu->popup(at);
}

void DodiAbility::updateUsagePanel(DodiUsagePanelView& view, const QuickActionsView::Character& who) {
    // Without an agent service the panel is given a count of 0.
    view.setSessionCount(environment_.agents ? static_cast<int>(environment_.agents->sessions().size()) : 0);
    view.update(snapshot_, who);
}

} // namespace quillabode
