/*
 * Runs a character whose art shows clock faces for chosen cities, and the panel that lists and
 * changes them. state_ holds the cities and liveDate_ the instant shown; the art, the
 * accessibility text and the panel rows read both, so they agree. activate reads the clock and
 * starts a minute timer that re-arms itself while the character is shown; pause stops it. Changed
 * preferences or system time renew the state, then the panel and the art. The panel is built at
 * first use, and its changes go through state_ to the store.
 */
#include "Clocks/ClockCharacter.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/SeasonOneArtworkPainter.hpp"
#include "Characters/ZozedDialogueStyle.hpp"
#include "Clocks/WorldClockCatalog.hpp"
#include "Clocks/WorldClockPanel.hpp"
#include "Clocks/WorldClockPresentation.hpp"
#include "Clocks/WorldClockTiming.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Platform/Screens.hpp"
#include "Platform/SystemTimeWatcher.hpp"

#include <QPainter>

#include <cmath>
#include <cstdio>

namespace quillabode {

namespace {

constexpr const char* preferencesChangedNotification = "Quillabode.ClockPreferencesChanged";

} // namespace

ClockCharacter::ClockCharacter(std::weak_ptr<ManifestCharacterController> runtime, WorldClockStore store,
                               Environment environment)
    : runtime_(std::move(runtime)), store_(std::move(store)), env_(std::move(environment)), formatter_(env_.locale),
      liveDate_(env_.clock.now()), lifetime_(this) {
    const TimeZone system = env_.systemTimeZone();
    state_ = store_.load(system);
    // The first start offers two faces; a failure to keep them is tried again by the next save.
    if (state_.applyDefaultFacesIfNeeded(system, liveDate_)) (void)store_.save(state_, system);

    palette_ = DialoguePalette{ZozedDialogueStyle::ink, ZozedDialogueStyle::paper, ZozedDialogueStyle::teal,
                               ZozedDialogueStyle::hover, ZozedDialogueStyle::pressed};
    // Only the accent depends on the runtime, so the palette is already complete if the runtime
    // has gone.
    if (const auto owner = runtime_.lock()) {
        const auto& accent = owner->character().manifest().accent;
        palette_.accent = Color{accent.red, accent.green, accent.blue};
    }

    auto& centre = NotificationCenter::standard();
    observers_.push_back(centre.addObserver(preferencesChangedNotification,
                                            lifetime_.weakly([](ClockCharacter& self) { self.preferencesChanged(); })));
    for (const char* name :
         {SystemTimeWatcher::timeZoneChangedNotification, SystemTimeWatcher::clockChangedNotification}) {
        observers_.push_back(
            centre.addObserver(name, lifetime_.weakly([](ClockCharacter& self) { self.systemTimeChanged(); })));
    }
    // A clock changed in the panel is saved a moment later: a failure then is said where it was changed.
    problemObserver_ = store_.defaults().addProblemObserver(
        lifetime_.weakly([](ClockCharacter& self) { self.showProblem(self.store_.problem()); }));
}

WorldClockPanel& ClockCharacter::panel() {
    // Built and wired once, on demand. Code that must not create a panel tests panel_ itself, as
    // closePanel, refreshPanel and showProblem do.
    if (!panel_) {
        panel_ = std::make_unique<WorldClockPanel>();
        wirePanel(*panel_);
    }
    return *panel_;
}

void ClockCharacter::wirePanel(WorldClockPanel& panel) {
    panel.clockView->setDialoguePalette(palette_);

    WorldClockPanelView& view = *panel.clockView;
    view.onSearch = [](const std::string& query) {
        const std::string trimmed = UnicodeText::trimmed(query);
        // A query of nothing but blanks lists no cities and does not reach the catalogue.
        if (trimmed.empty()) return std::vector<WorldClockCity>();
        return WorldClockCatalog::builtIn().search(trimmed);
    };
    // Uses the held instant and not the clock, so times in the search results match the rows and
    // the faces.
    view.onTime = lifetime_.weakly([](ClockCharacter& self, const WorldClockCity& city) {
        return self.formatter_.time(self.liveDate_, city.timeZone());
    });
    view.onReplace = lifetime_.weakly([](ClockCharacter& self, const std::string& oldID, const std::string& newID) {
        // Clocks set on the defaults would never be saved, and the user's own are read at the next start.
        if (const auto problem = self.store_.checkFile(); problem && problem->refusesChanges()) {
            Log::error(Log::format("ZIRURU VIRA did not change a clock: %@",
                                   {problem->kind == SettingsProblem::Kind::unreadable
                                        ? "the settings cannot be read: " + problem->text
                                        : problem->text}));
            // Shows the reason, since refreshPanel checks the file again, and puts back the
            // unchanged rows.
            self.refreshPanel();
            return;
        }
        // The change comes first because the save writes state_, and the panel comes last so that
        // its check of the file follows the save.
        self.state_.replaceFace(oldID, newID, self.env_.systemTimeZone());
        self.saveLogging();
        self.updateArt();
        self.refreshPanel();
    });
    view.onSettings = lifetime_.weakly([](ClockCharacter& self) {
        if (self.onSettings) self.onSettings();
    });
    view.onClose = lifetime_.weakly([](ClockCharacter& self) {
        // A panel already hidden reports no second close. It is hidden before onUserClose runs, so
        // that handler finds it gone.
        if (!self.panelVisible()) return;
        self.dismiss();
        if (self.onUserClose) self.onUserClose();
    });
    view.onPreferredHeightChange = lifetime_.weakly([](ClockCharacter& self) {
        // The panel's height depends on the view's preferred height, so a visible panel is placed
        // anew. A hidden one is measured when it is next presented.
        if (self.panelVisible()) self.updateAttachment();
    });
    panel.onDismiss = lifetime_.weakly([](ClockCharacter& self) { self.closePanel(); });
}

ClockCharacter::~ClockCharacter() {
    store_.defaults().removeProblemObserver(problemObserver_);
    minuteTimer_.cancel();
    // The notification centre is shared and outlasts this character, so its entries have to be
    // taken out here.
    for (const int observer : observers_)
        NotificationCenter::standard().removeObserver(observer);
}

std::vector<PanelWindow*> ClockCharacter::attachmentWindows() const {
    if (panelVisible()) return {panel_.get()};
    return {};
}

bool ClockCharacter::panelVisible() const { return panel_ && panel_->isVisible(); }

std::vector<TimeZone> ClockCharacter::faceZones() const {
    std::vector<TimeZone> zones;
    for (const auto& city : state_.desktopCities(env_.systemTimeZone()))
        zones.push_back(city.timeZone());
    return zones;
}

std::string ClockCharacter::accessibilityValue() const {
    std::string text = "World clocks, ";
    bool first = true;
    for (const auto& city : state_.desktopCities(env_.systemTimeZone())) {
        if (!first) text += ", ";
        first = false;
        text += city.name + " " + formatter_.time(liveDate_, city.timeZone());
    }
    return text;
}

void ClockCharacter::draw(QPainter& painter, const QRectF& rect, double unit) {
    SeasonOneArtworkPainter::drawClocks(painter, rect, unit, liveDate_, faceZones());
}

void ClockCharacter::closePanel() {
    // Hiding the panel may call onDismiss, which leads back here; the flag makes that nested call
    // return at once.
    if (closing_) return;
    closing_ = true;
    if (panel_) panel_->orderOut();
    closing_ = false;
}

void ClockCharacter::saveLogging() {
    if (const auto error = store_.save(state_, env_.systemTimeZone()))
        Log::error(Log::format("ZIRURU VIRA could not save clocks: %@", {*error}));
}

void ClockCharacter::updateArt() {
    if (const auto runtime = runtime_.lock()) {
        // The pose is renewed before the redraw, so the redraw shows the new one.
        runtime->updatePose();
        runtime->redraw();
    }
}

void ClockCharacter::activate() {
    // The time is read before the art is updated, so a character shown again does not start with
    // the minute at which it was paused.
    liveDate_ = env_.clock.now();
    state_.normalize(env_.systemTimeZone());
    updateArt();
    scheduleMinuteTick();
}

void ClockCharacter::scheduleMinuteTick() {
    // Cancelling first, even when the character turns out to be hidden, leaves at most one tick
    // pending and none for a hidden character.
    minuteTimer_.cancel();
    const auto runtime = runtime_.lock();
    if (!runtime || !runtime->shown()) return;
    const Date now = env_.clock.now();
    // The delay is worked out from the clock each time, so a late tick does not make the following
    // ones later: if the next minute is 18 seconds away, the wait is 18 seconds.
    minuteTimer_ = env_.scheduler.after(WorldClockTiming::nextMinute(now) - now,
                                        lifetime_.weakly([](ClockCharacter& self) { self.minuteTick(); }));
}

void ClockCharacter::minuteTick() {
    const auto runtime = runtime_.lock();
    // Returning here ends the chain of ticks; activate starts it again.
    if (!runtime || !runtime->shown()) return;
    liveDate_ = env_.clock.now();
    updateArt();
    if (panelVisible()) refreshPanel();
    scheduleMinuteTick();
}

void ClockCharacter::pause() {
    minuteTimer_.cancel();
    closePanel();
}

void ClockCharacter::returnToNow() {
    liveDate_ = env_.clock.now();
    refreshPanel();
}

void ClockCharacter::presentPanel() {
    const auto runtime = runtime_.lock();
    if (!runtime || !runtime->shown()) return;
    // The order matters: refreshPanel does nothing until the panel exists, the rows have to be in
    // place before updateAttachment measures the height, and the panel is placed before it is
    // shown.
    panel();
    returnToNow();
    if (!updateAttachment()) return;
    panel_->makeKeyAndOrderFront();
    panel_->clockView->setFocus(Qt::OtherFocusReason);
}

void ClockCharacter::dismiss() { closePanel(); }

// Sizes and places the panel beside the character without showing it. False means that it has no
// place now: the runtime is gone, the character is being dragged or nothing fits. In the last two
// cases the panel is also hidden.
bool ClockCharacter::updateAttachment() {
    const auto runtime = runtime_.lock();
    if (!runtime) return false;
    if (runtime->dragging()) {
        closePanel();
        return false;
    }
    const PanelBeside beside = runtime->panelBeside();
    // Without any screen the panel keeps to the character's own frame.
    const Rect visible = beside.visible().value_or(beside.frame);
    const double margins = 2 * BubblePlacement::screenMargin;
    auto& panel = this->panel();
    // The standard width is an upper limit; a narrow screen gives less, and the preferred height
    // is then asked for at that smaller width.
    const double width = std::min(visible.width() - margins, static_cast<double>(WorldClockPanelView::standardWidth));
    // A line taller while the hint takes two; the pointer keeps its distance from the top, where the rows are.
    const double height = panel.clockView->preferredHeight(static_cast<int>(std::lround(width)));
    const Size size(width, std::min(visible.height() - margins, height));
    // The pointer is asked for 40 points below the panel's top, with y up: at a height of 300 that
    // is 260.
    const auto placement = beside.place(visible, size, size.height - 40, size.width, 8);
    if (!placement.canPresent) {
        panel.orderOut();
        return false;
    }
    panel.clockView->setPointerOnLeft(placement.pointerOnLeft);
    panel.clockView->setPointerY(placement.pointerY);
    if (panel.frame() != placement.frame) panel.setFrame(placement.frame);
    return true;
}

std::vector<ClockPanelRow> ClockCharacter::panelRows() {
    const TimeZone system = env_.systemTimeZone();
    const TimeZone home = state_.homeTimeZone(system);
    const std::string homeIdentifier = state_.homeCity(system).identifier;
    std::vector<ClockPanelRow> rows;
    for (const auto& city : state_.desktopCities(system)) {
        const WorldClockRow row = WorldClockPresentation::row(city, liveDate_, home, formatter_, false, false);
        ClockPanelRow panelRow{city.identifier, city.name, row.time, {}, false};
        // The home row names itself in place of a difference, which would be measured against
        // itself.
        if (city.identifier == homeIdentifier) {
            panelRow.detail = state_.followsSystemTimeZone() ? "Home · this computer" : "Home";
            panelRow.isHome = true;
        } else {
            std::string detail = row.dayLabel;
            const std::string relative = relativeText(row.differenceSeconds);
            // The separator appears only between two texts: a day label "Tomorrow" with 32400
            // seconds gives "Tomorrow · 9 hrs ahead", and without a label just "9 hrs ahead".
            if (!detail.empty() && !relative.empty()) detail += " · ";
            detail += relative;
            panelRow.detail = detail;
        }
        rows.push_back(std::move(panelRow));
    }
    return rows;
}

void ClockCharacter::refreshPanel() {
    if (!panel_) return;
    // Passed on even when there is no problem, so that an earlier message goes away once the file
    // is in order.
    showProblem(store_.checkFile());
    panel_->clockView->update(panelRows());
}

void ClockCharacter::showProblem(const std::optional<SettingsProblem>& problem) {
    if (!panel_) return;
    QString text;
    if (problem) {
        switch (problem->kind) {
        case SettingsProblem::Kind::unreadable:
            text = QStringLiteral("Can\u2019t read the settings: %1").arg(QString::fromStdString(problem->text));
            break;
        case SettingsProblem::Kind::readAtNextStart:
            text = QStringLiteral("Quit and start Quillabode again to change the clocks");
            break;
        case SettingsProblem::Kind::unsaved: text = QString::fromStdString(problem->text); break;
        }
    }
    panel_->clockView->setProblem(text);
}

std::string ClockCharacter::relativeText(std::int64_t seconds) {
    if (seconds == 0) return "Same time";
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive
    // counterpart.
    const std::uint64_t a =
        seconds < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    const std::uint64_t h = a / 3600;
    // Seconds beyond the last whole minute are dropped. 20700 seconds give h 5 and m 45, which
    // reads "5¾ hrs ahead"; -12600 reads "3½ hrs behind".
    const std::uint64_t m = (a / 60) % 60;
    std::string number;
    const char* fraction = m == 15 ? "¼" : m == 30 ? "½" : m == 45 ? "¾" : nullptr;
    if (m == 0) {
        number = std::to_string(h);
    } else if (fraction != nullptr) {
        // Under an hour the zero is left out: 1800 gives "½" and not "0½".
        number = a < 3600 ? std::string(fraction) : std::to_string(h) + fraction;
    } else {
        char buffer[32];
        // Minutes take two digits, so 3900 gives "1:05".
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m));
        number = buffer;
    }
    // The singular is for one hour without minutes: 3600 gives "1 hr", while 5400 gives "1½ hrs"
    // and 1800 gives "½ hrs".
    const char* unit = a >= 3600 && a < 7200 && m == 0 ? "hr" : "hrs";
    return number + " " + unit + " " + (seconds > 0 ? "ahead" : "behind");
}

void ClockCharacter::preferencesChanged() {
    // The loaded state replaces the held one whole, so a change not yet given to the store would
    // be lost here.
    state_ = store_.load(env_.systemTimeZone());
    returnToNow();
    updateArt();
}

void ClockCharacter::systemTimeChanged() {
    // The cities are brought in line with the new zone and saved even while the character is
    // hidden; only the display waits, and activate reads the time afresh.
    state_.normalize(env_.systemTimeZone());
    saveLogging();
    const auto runtime = runtime_.lock();
    if (!runtime || !runtime->shown()) return;
    returnToNow();
    updateArt();
    // The pending delay was worked out from the clock before the change, so the tick has to be set
    // again.
    scheduleMinuteTick();
}

} // namespace quillabode
