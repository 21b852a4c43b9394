// Desktop check helper: the application itself, with a command line on standard input for what the
// check cannot reach through the desktop yet. Answers one line each on standard output:
//   "state"                      -> "visible yes" or "visible no"
//   "shortcut KEY MODIFIERS LABEL" -> "shortcut accepted" or "shortcut refused" (as the recorder records)
//   "error"                      -> "error <the settings' shortcut error>" or "error none"
//   "shortcut-label"             -> "label <the settings' shortcut label>"
//   "tutorial"                   -> "tutorial <raw value of the step>" or "tutorial none"
//   "replay"                     -> "replayed" (the settings' tutorial button)
//   "card"                       -> "card zozed|vida|intern|other left|right X Y W H": the palette of the
//                                   tutorial's card, the side its pointer is on and its panel in X11 pixels,
//                                   or "card none" while no card is made
//   "add-shortcuts"              -> "shortcuts added" or "shortcuts failed <why>" (the settings' "Add scripts")
//   "onscreen"                   -> "onscreen <ids in order> focused <id>"
//   "art ID"                     -> "art ID X Y W H": the character's art in X11 pixels (top left origin)
//   "item TITLE"                 -> "item X Y enabled|disabled": the middle of the open menu item with that
//                                   title, or "item none"
//   "item-box TITLE"             -> "item-box X Y W H": that item's row in the open menu in X11 pixels, or
//                                   "item-box none"
//   "switch ID on|off [MESSAGE]" -> "switched ID": the configuration switches the character on or off
//   "bubble"                     -> "bubble shown <text>" or "bubble hidden"
//   "close-bubble"               -> "bubble closed": presses the notice bubble's close button
//   "primary"                    -> the focus light's primary command, then as "timer"
//   "timer"                      -> "timer <phase> <status>" of the user's own focus timer
//   "light"                      -> "light <badge> <phase> <status>": what the focus light shows, the badge and
//                                   the timer it counts (the tutorial's demonstration timer while that runs)
//   "bubble-state"               -> "bubble-state whole|cut <line>|<line>...": the state line of the visible shared
//                                   quick actions, line by line, and whether every line fits the label's width and
//                                   all of them its height at its font, without an ellipsis; "bubble-state none"
//   "clock-panel"                -> "clock-panel H results R hint X Y W H lines N lit I X Y W H": the height of the
//                                   visible world-clock panel's view, how many search results it shows, the
//                                   rectangle its hint's text is drawn in and its number of lines, and the row lit
//                                   under the pointer (I from 0) with its rectangle, or "lit none"; all in X11
//                                   pixels; "clock-panel none" while hidden
//   "use ID"                     -> "using ID" (the settings' collection page brings the character out)
//   "shapes"                     -> "shapes S of N": S of the N visible panels are cut to their opaque pixels
//   "shape-reads"                -> "shape-reads R drawn D": how many times the visible panels' drawn pixels were
//                                   read for their cut so far, and how many times they drew
//   "size all-larger|all-smaller|arrange-bottom|arrange-right|compact" -> "size done" (the menus' size commands)
//   "ability ID"                 -> "ability ID <the accessibility value of the pack character's ability>" or
//                                   "ability ID none"
//   "vida"                       -> "vida <session status>|<her state text>|cue <shown|hidden> <phrase>|<count or
//                                   none>|mouth <expansion>"
//   "watch rows"                 -> "watch rows <heading> || <row> | <row> ...": the open watch panel's heading and
//                                   rows ("title [action]", "[action off]" when disabled, nested rows too), or
//                                   "watch rows none" while it is hidden
//   "watch button TITLE-PREFIX"  -> "watch button X Y": the middle of the action button of the first row whose
//                                   title starts with the prefix (or of "Cancel"/the proceed button of a question),
//                                   in X11 pixels; "watch button none"
//   "watch row TITLE-PREFIX"     -> "watch row X Y": the middle of that row; "watch row none"
//   "watch list"                 -> "watch list viewport W document W sideways V/MAX down V/MAX scroller shown|hidden
//                                   X Y cut N": the list's visible and laid-out widths in points, its sideways and
//                                   vertical scroll offsets with their maxima, the scroller and its middle in X11
//                                   pixels, and how many row texts end past the list's right edge
//   "watch focus"                -> "watch focus button|row <row title>" for the row control with the keyboard,
//                                   "watch focus other" for any other
//   "watch awake"                -> "watch awake on|off X Y <note>": the keep-awake switch, its middle in X11
//                                   pixels and the note under it; "watch awake none" while the panel is hidden
//   "meter"                      -> "meter digits <3 characters> old <3 characters> letter X|C|- sessions N": the
//                                   meter's display and how many sessions it lists; "meter none" without it
//   "meter panel"                -> "meter panel <value>|<detail>|<value>|<detail>|hint shown|hidden" of the
//                                   visible usage panel (line breaks as " / "), or "meter panel none"
//   "meter button sessions|settings|row0|row1" -> "meter button X Y": the middle of that control of the visible
//                                   usage panel in X11 pixels, or "meter button none"
//   "meter jumps"                -> "meter jumps N done M": jumps finished since the start and how many were done
//   "assistant"                  -> "assistant shown|hidden X Y W H left|right": the calendar assistant's bubble
//                                   in X11 pixels and the side its pointer is on, or "assistant none"
//   "assistant button TITLE"     -> "assistant button X Y": the middle of the bubble's visible control with that
//                                   title, or "assistant button none"
//   "assistant field N"          -> "assistant field X Y": the middle of the bubble's Nth visible text field (from
//                                   0, in reading order), or "assistant field none"
//   "assistant label-field TITLE" -> "assistant label-field X Y": the middle of the label field of the calendar row
//                                   with that title, or "assistant label-field none"
//   "assistant texts"            -> "assistant texts <visible texts of the bubble joined by " | ">" (line breaks
//                                   as " / ")
//   "assistant dialog TITLE"     -> "assistant dialog X Y": the middle of the button with that title in the
//                                   visible question dialog, or "assistant dialog none"
//   "checked TITLE"              -> "checked yes|no": whether the open menu item with that title has its check
//                                   mark, or "checked none"
//   "orlek"                      -> "orlek hidden", or "orlek <text|choice|listening|thinking> page P/N
//                                   revealed R/L arrow|noarrow input|noinput yes|no": the personal intern's
//                                   visible dialog box (P from 1; yes|no is the keyboard's choice)
//   "snake"                      -> "snake closed", or "snake <the game view's accessibility value> | head X Y
//                                   food X Y|none facing up|down|left|right" (cell centres in X11 pixels)
//   "gap ID TITLE"               -> "gap N left|right": the visible window with that title beside the pack
//                                   character, and how many X11 pixels lie between it and the character's
//                                   visible art (the opaque bounds of all its poses together), on the side its
//                                   pointer is on; "gap none" without the two
//   "press TEXT"                 -> "pressed" or "press none": clicks the visible button with that text in any
//                                   window, after the current event (so a question it opens does not hold the
//                                   command line up)
//   "where TEXT"                 -> "where X Y": the middle in X11 pixels of the visible button with that text in
//                                   any window, or "where none"
//   "row TITLE"                  -> "row X Y in|out": the middle in X11 pixels of the control of the shown settings
//                                   row with that title, and whether all of it is scrolled into view ("in"), or
//                                   "row none"
//   "field TITLE"                -> "field X Y enabled|disabled TEXT": the text field of the shown settings row with
//                                   that title, its middle in X11 pixels, whether it takes input and what it shows;
//                                   "field none"
//   "shows TEXT"                 -> "shows yes|no": whether a visible label in any window reads exactly that text
//   "clipped"                    -> "clipped none", or "clipped <what> || <what> ...": the texts the visible
//                                   windows show cut (ClippedTexts)
#include "App/AppController.hpp"
#include "App/ApplicationMain.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/StandardNeighbours.hpp"
#include "Breathing/VidaBreathCuePanel.hpp"
#include "Breathing/VidaDesktopController.hpp"
#include "Breathing/VidaSpriteView.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/QuickActionsView.hpp"
#include "Clocks/WorldClockPanel.hpp"
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchRowView.hpp"
#include "DevWatch/DevWatchScroller.hpp"
#include "Dodi/DodiAbility.hpp"
#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiUsagePanelView.hpp"
#include "Focus/FocusModeCommands.hpp"
#include "Focus/FocusTimer.hpp"
#include "Foundation/Base64.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "Intern/CustomerInternBubbleContent.hpp"
#include "Intern/CustomerInternCalendarRow.hpp"
#include "Intern/CustomerInternFrame.hpp"
#include "Intern/CustomerInternPanel.hpp"
#include "Intern/DialogView.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"
#include "Remote/QtControlBubble.hpp"
#include "Remote/QtLaunchMoment.hpp"
#include "Settings/ClippedTexts.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/QtOnboardingController.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsStepper.hpp"
#include "Settings/TutorialPanel.hpp"
#include "Snake/SnakeAbility.hpp"
#include "Snake/SnakeGameView.hpp"
#include "SwitchableControlSystem.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace quillabode;

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void sayTimer(const AppController& controller) {
    const auto& timer = controller.focusLight().timerSession().persistentTimer();
    say("timer " + std::string(toString(timer.phase())) + " " + std::string(toString(timer.status())));
}

// The menus on screen.
std::vector<QMenu*> openMenus() {
    std::vector<QMenu*> menus;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) menus.push_back(menu);
    return menus;
}

// A menu item's title as shown ("&&" is a shown "&").
QString shownTitle(QAction* action) { return action->text().replace(QStringLiteral("&&"), QStringLiteral("&")); }

// The item with that title in an open menu, and that menu.
std::pair<QMenu*, QAction*> openMenuItem(const std::string& title) {
    const QString wanted = QString::fromStdString(title);
    for (QMenu* menu : openMenus())
        for (QAction* action : menu->actions())
            if (shownTitle(action) == wanted) return {menu, action};
    return {nullptr, nullptr};
}

DevWatchPanel* watchPanel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = dynamic_cast<DevWatchPanel*>(widget); panel && panel->isVisible()) return panel;
    return nullptr;
}

void collectRows(const DevWatchRowView* view, std::vector<const DevWatchRowView*>& rows) {
    if (!view->children().empty()) {
        for (const DevWatchRowView* child : view->children())
            collectRows(child, rows);
        return;
    }
    rows.push_back(view);
}

std::vector<const DevWatchRowView*> watchRows(const DevWatchPanel& panel) {
    std::vector<const DevWatchRowView*> rows;
    for (const DevWatchRowView* view : panel.controls->rowViews())
        collectRows(view, rows);
    return rows;
}

std::string middle(const QWidget* widget) {
    const QPoint point = widget->mapToGlobal(widget->rect().center()) * widget->devicePixelRatioF();
    return std::to_string(point.x()) + " " + std::to_string(point.y());
}

DodiUsagePanelView* usagePanel() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* panel = dynamic_cast<DodiUsagePanelView*>(widget); panel && panel->isVisible()) return panel;
    return nullptr;
}

struct JumpCount {
    int finished = 0;
    int done = 0;
};
JumpCount& jumps() {
    static JumpCount count;
    return count;
}

void meterCommand(AppController& controller, std::istringstream& words) {
    std::string what;
    words >> what;
    if (what.empty()) {
        const auto& runtimes = controller.manifestRuntimes();
        const auto found = runtimes.find("dodi");
        auto* meter = found != runtimes.end() ? dynamic_cast<DodiAbility*>(found->second->ability()) : nullptr;
        if (!meter) return say("meter none");
        const auto agents = DodiAgentService::shared();
        const char32_t letter = meter->providerLetter();
        say("meter digits " + meter->digits() + " old " + meter->oldDigits() + " letter " +
            std::string(1, static_cast<char>(letter)) + " sessions " +
            std::to_string(agents ? agents->sessions().size() : 0));
        return;
    }
    if (what == "jumps") {
        return say("meter jumps " + std::to_string(jumps().finished) + " done " + std::to_string(jumps().done));
    }
    DodiUsagePanelView* panel = usagePanel();
    if (what == "panel") {
        if (!panel) return say("meter panel none");
        std::string text = "meter panel";
        for (int i = 0; i < 2; ++i) {
            QString detail = panel->details[i]->text();
            detail.replace(QLatin1Char('\n'), QStringLiteral(" / "));
            text += (i ? "|" : " ") + panel->values[i]->text().toStdString() + "|" + detail.toStdString();
        }
        text += std::string("|hint ") + (panel->connectClaude->isHidden() ? "hidden" : "shown");
        return say(text);
    }
    if (what == "button") {
        std::string which;
        words >> which;
        QWidget* target = nullptr;
        if (panel) {
            if (which == "sessions")
                target = panel->sessions;
            else if (which == "settings")
                target = panel->settings;
            else if (which == "row0")
                target = panel->refreshRows[0];
            else if (which == "row1")
                target = panel->refreshRows[1];
        }
        if (!target || !target->isVisible()) return say("meter button none");
        return say("meter button " + middle(target));
    }
    say("unknown meter " + what);
}

void watchCommand(std::istringstream& words) {
    std::string what;
    words >> what;
    std::string prefix;
    std::getline(words >> std::ws, prefix);
    DevWatchPanel* panel = watchPanel();
    if (!panel) {
        say("watch " + what + " none");
        return;
    }
    if (what == "awake") {
        const auto* view = panel->controls;
        return say("watch awake " + std::string(view->awakeSwitch()->isChecked() ? "on " : "off ") +
                   middle(view->awakeSwitch()) + " " + view->awakeNote()->text().toStdString());
    }
    if (what == "focus") {
        const QWidget* focused = QApplication::focusWidget();
        for (const DevWatchRowView* row : watchRows(*panel)) {
            const std::string title = row->toolTip().split('\n').value(0).toStdString();
            if (focused == row) return say("watch focus row " + title);
            if (focused && focused == row->button()) return say("watch focus button " + title);
        }
        return say("watch focus other");
    }
    if (what == "list") {
        const DevWatchPanelView* view = panel->controls;
        const QScrollArea* scroll = view->scroll();
        const QWidget* viewport = scroll->viewport();
        int cut = 0;
        for (const DevWatchRowView* row : watchRows(*panel))
            for (const QWidget* text :
                 {static_cast<const QWidget*>(row->titleLabel()), static_cast<const QWidget*>(row->detailLabel()),
                  static_cast<const QWidget*>(row->metaLabel())})
                if (text && text->isVisible() &&
                    text->mapTo(viewport, QPoint(text->width(), 0)).x() > viewport->width())
                    ++cut;
        const auto offsets = [](const QScrollBar* bar) {
            return std::to_string(bar->value()) + "/" + std::to_string(bar->maximum());
        };
        const QWidget* scroller = view->scroller();
        return say("watch list viewport " + std::to_string(viewport->width()) + " document " +
                   std::to_string(view->document()->width()) + " sideways " + offsets(scroll->horizontalScrollBar()) +
                   " down " + offsets(scroll->verticalScrollBar()) + " scroller " +
                   (scroller->isVisible() ? "shown " : "hidden ") + middle(scroller) + " cut " + std::to_string(cut));
    }
    if (what == "rows") {
        std::string text = "watch rows " + panel->controls->heading()->text().toStdString() + " ||";
        for (const DevWatchRowView* row : watchRows(*panel)) {
            text += " " + row->toolTip().split('\n').value(0).toStdString();
            if (row->button())
                text += " [" + row->button()->text().toStdString() + (row->button()->isEnabled() ? "]" : " off]");
            text += " |";
        }
        if (const auto* buttons = panel->controls->confirmationButtons())
            text +=
                " [" + buttons->cancel()->text().toStdString() + "] [" + buttons->proceed()->text().toStdString() + "]";
        say(text);
        return;
    }
    if (const auto* buttons = panel->controls->confirmationButtons(); buttons && what == "button") {
        if (prefix == "Cancel") return say("watch button " + middle(buttons->cancel()));
        if (buttons->proceed()->text().toStdString() == prefix)
            return say("watch button " + middle(buttons->proceed()));
    }
    for (const DevWatchRowView* row : watchRows(*panel)) {
        if (!row->titleLabel() || !row->toolTip().toStdString().starts_with(prefix)) continue;
        if (what == "button" && row->button()) return say("watch button " + middle(row->button()));
        if (what == "row") return say("watch row " + middle(row));
    }
    say("watch " + what + " none");
}

CustomerInternAbility* assistant(AppController& controller) {
    const auto& runtimes = controller.manifestRuntimes();
    const auto found = runtimes.find("intern");
    return found != runtimes.end() ? dynamic_cast<CustomerInternAbility*>(found->second->ability()) : nullptr;
}

void assistantCommand(AppController& controller, std::istringstream& words) {
    CustomerInternAbility* ability = assistant(controller);
    std::string what;
    words >> what;
    if (what == "button") {
        std::string title;
        std::getline(words >> std::ws, title);
        if (ability && ability->isVisible()) {
            for (auto* button : ability->content().findChildren<QAbstractButton*>()) {
                if (button->text().toStdString() != title || !button->isVisible()) continue;
                // A check box takes clicks on its box and title only, not on the rest of its row.
                const QPoint middle = qobject_cast<QCheckBox*>(button)
                                          ? button->mapToGlobal(QPoint(8, button->height() / 2))
                                          : button->mapToGlobal(button->rect().center());
                say("assistant button " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
                return;
            }
        }
        say("assistant button none");
        return;
    }
    if (what == "field") {
        std::size_t wanted = 0;
        words >> wanted;
        std::vector<QWidget*> fields;
        if (ability && ability->isVisible())
            for (auto* field : ability->content().findChildren<QWidget*>())
                if (field->isVisible() && (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field) ||
                                           qobject_cast<QTextEdit*>(field)))
                    fields.push_back(field);
        const auto reading = [](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapToGlobal(QPoint()), pb = b->mapToGlobal(QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        };
        std::sort(fields.begin(), fields.end(), reading);
        if (wanted < fields.size()) {
            const QPoint middle = fields[wanted]->mapToGlobal(fields[wanted]->rect().center());
            return say("assistant field " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
        }
        return say("assistant field none");
    }
    if (what == "label-field") {
        std::string title;
        std::getline(words >> std::ws, title);
        if (ability && ability->isVisible())
            for (auto* widget : ability->content().findChildren<QWidget*>()) {
                // The row has no meta-object of its own, so findChildren cannot tell it apart.
                auto* row = dynamic_cast<CustomerInternCalendarRow*>(widget);
                if (!row || !row->isVisible() || row->calendar().title != title) continue;
                auto* field = row->findChild<QLineEdit*>();
                if (!field) continue;
                const QPoint middle = field->mapToGlobal(field->rect().center());
                return say("assistant label-field " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
            }
        return say("assistant label-field none");
    }
    if (what == "texts") {
        std::string text = "assistant texts";
        if (ability && ability->isVisible())
            for (auto* label : ability->content().findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    text += " | " + label->text().replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString();
        return say(text);
    }
    if (what == "dialog") {
        std::string title;
        std::getline(words >> std::ws, title);
        for (auto* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            for (auto* button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')).toStdString() != title) continue;
                const QPoint middle = button->mapToGlobal(button->rect().center());
                return say("assistant dialog " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
            }
        }
        return say("assistant dialog none");
    }
    if (!ability) {
        say("assistant none");
        return;
    }
    auto& panel = ability->panel();
    const QRect frame = panel.geometry();
    say(std::string("assistant ") + (ability->isVisible() ? "shown " : "hidden ") + std::to_string(frame.x()) + " " +
        std::to_string(frame.y()) + " " + std::to_string(frame.width()) + " " + std::to_string(frame.height()) +
        (panel.bubble().pointerOnLeft() ? " left" : " right"));
}

// The first shown button titled `text` in a shown window.
QAbstractButton* visibleButton(const std::string& text) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (auto* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text().toStdString() == text) return button;
    }
    return nullptr;
}

void perform(AppController& controller, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "state") {
        const bool visible = controller.host() && controller.host()->isVisible();
        say(std::string("visible ") + (visible ? "yes" : "no"));
    } else if (command == "shortcut") {
        std::uint32_t key = 0, modifiers = 0;
        std::string label;
        words >> key >> modifiers >> label;
        const auto& record = controller.settingsModel().onShortcut;
        say(std::string("shortcut ") + (record && record(key, modifiers, label) ? "accepted" : "refused"));
    } else if (command == "error") {
        const auto& error = controller.settingsModel().shortcutError.get();
        say("error " + error.value_or("none"));
    } else if (command == "shortcut-label") {
        say("label " + controller.settingsModel().shortcutLabel.get());
    } else if (command == "tutorial") {
        const auto state = controller.onboarding().state();
        say(state && state->step ? "tutorial " + std::to_string(static_cast<int>(*state->step)) : "tutorial none");
    } else if (command == "card") {
        const auto* tutorial = dynamic_cast<const QtOnboardingController*>(&controller.onboarding());
        const auto* panel = tutorial ? tutorial->panel() : nullptr;
        if (!panel) return say("card none");
        const auto& model = tutorial->model();
        const char* palette = model.palette == DialoguePalette::zozed    ? "zozed"
                              : model.palette == DialoguePalette::vida   ? "vida"
                              : model.palette == DialoguePalette::intern ? "intern"
                                                                         : "other";
        const QRect frame = panel->geometry();
        say(std::string("card ") + palette + (model.pointerOnLeft ? " left " : " right ") + std::to_string(frame.x()) +
            " " + std::to_string(frame.y()) + " " + std::to_string(frame.width()) + " " +
            std::to_string(frame.height()));
    } else if (command == "replay") {
        if (const auto& replay = controller.settingsModel().onTutorial) replay();
        say("replayed");
    } else if (command == "add-shortcuts") {
        const auto error = FocusModeCommands().install();
        say(error ? "shortcuts failed " + std::string(message(*error)) : "shortcuts added");
    } else if (command == "onscreen") {
        std::string text = "onscreen";
        if (const auto* host = controller.host()) {
            for (const auto& id : host->onScreen().ids())
                text += " " + id;
            text += " focused " + host->activeID().value_or("none");
        }
        say(text);
    } else if (command == "art") {
        std::string id;
        words >> id;
        const QRect art =
            ScreenCoordinates::toQtPixels(controller.artworkOnScreen(id), ScreenCoordinates::primaryGeometry());
        say("art " + id + " " + std::to_string(art.x()) + " " + std::to_string(art.y()) + " " +
            std::to_string(art.width()) + " " + std::to_string(art.height()));
    } else if (command == "item") {
        std::string title;
        std::getline(words >> std::ws, title);
        const auto [holder, item] = openMenuItem(title);
        if (!item) return say("item none");
        const QPoint middle = holder->mapToGlobal(holder->actionGeometry(item).center());
        say("item " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
            (item->isEnabled() ? " enabled" : " disabled"));
    } else if (command == "item-box") {
        std::string title;
        std::getline(words >> std::ws, title);
        const auto [holder, item] = openMenuItem(title);
        if (!item) return say("item-box none");
        const QRect row = holder->actionGeometry(item);
        const QPoint corner = holder->mapToGlobal(row.topLeft());
        say("item-box " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " " +
            std::to_string(row.width()) + " " + std::to_string(row.height()));
    } else if (command == "items") {
        // The titles of the innermost open menu, "|" between them.
        QMenu* newest = nullptr;
        for (QMenu* menu : openMenus()) {
            const auto actions = menu->actions();
            const bool hasOpenSubmenu = std::any_of(actions.begin(), actions.end(), [](QAction* action) {
                return action->menu() && action->menu()->isVisible();
            });
            if (!hasOpenSubmenu) newest = menu;
        }
        std::string text = "items";
        if (newest) {
            const char* separator = " ";
            for (QAction* action : newest->actions()) {
                if (action->isSeparator()) continue;
                text += separator + shownTitle(action).toStdString();
                separator = "|";
            }
        }
        say(text);
    } else if (command == "window") {
        // A shown top-level window by its title: where it is on the screen, in X pixels.
        std::string title;
        std::getline(words >> std::ws, title);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || widget->windowTitle().toStdString() != title) continue;
            const QRect frame = widget->geometry();
            say("window " + std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
                std::to_string(frame.width()) + " " + std::to_string(frame.height()));
            return;
        }
        say("window none");
    } else if (command == "checked") {
        std::string title;
        std::getline(words >> std::ws, title);
        const QAction* item = openMenuItem(title).second;
        say(item ? std::string("checked ") + (item->isChecked() ? "yes" : "no") : "checked none");
    } else if (command == "orlek") {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || widget->windowTitle() != QStringLiteral("Intern Orlek conversation")) continue;
            const auto* dialog = widget->findChild<DialogView*>();
            if (!dialog) continue;
            const auto& state = dialog->state();
            const char* modes[] = {"text", "choice", "listening", "thinking"};
            say(std::string("orlek ") + modes[static_cast<int>(state.mode)] + " page " +
                std::to_string(state.page + 1) + "/" + std::to_string(state.pages.size()) + " revealed " +
                std::to_string(state.revealed) + "/" + std::to_string(state.pageLength()) +
                (state.showArrow ? " arrow" : " noarrow") + (state.showInput ? " input" : " noinput") +
                (state.choiceYes ? " yes" : " no"));
            return;
        }
        say("orlek hidden");
    } else if (command == "switch") {
        std::string id, state, message;
        words >> id >> state;
        std::getline(words >> std::ws, message);
        auto* control = dynamic_cast<SwitchableControlSystem*>(&controller.control());
        if (!control) {
            say("switch unavailable");
            return;
        }
        control->setSwitch(id, state == "on", message.empty() ? std::nullopt : std::optional<std::string>(message));
        say("switched " + id);
    } else if (command == "bubble") {
        auto* bubble = dynamic_cast<QtControlBubble*>(&controller.controlBubble());
        if (!bubble || !bubble->isVisible()) {
            say("bubble hidden");
            return;
        }
        say("bubble shown " + bubble->text().text().toStdString());
    } else if (command == "launch") {
        auto* moment = dynamic_cast<QtLaunchMoment*>(&controller.launchMoment());
        if (!moment || !moment->isVisible()) {
            say("launch hidden");
            return;
        }
        say("launch shown " + moment->headline().text().toStdString() + "|" + moment->primary().text().toStdString() +
            (moment->primary().isEnabled() ? "|enabled" : "|disabled") +
            (moment->confettiRunning() ? "|confetti" : "|still"));
    } else if (command == "launch-page") {
        if (auto* moment = dynamic_cast<QtLaunchMoment*>(&controller.launchMoment())) moment->page().click();
        say("launch page");
    } else if (command == "close-bubble") {
        if (auto* bubble = dynamic_cast<QtControlBubble*>(&controller.controlBubble())) bubble->closeButton().click();
        say("bubble closed");
    } else if (command == "primary") {
        controller.focusLight().primaryAction();
        sayTimer(controller);
    } else if (command == "timer") {
        sayTimer(controller);
    } else if (command == "light") {
        const auto& timer = controller.focusLight().timerSession().timer;
        say("light " + controller.spriteView().badge() + " " + std::string(toString(timer.phase())) + " " +
            std::string(toString(timer.status())));
    } else if (command == "bubble-state") {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowTitle() != QStringLiteral("Character quick actions")) continue;
            const auto* view = window->findChild<QuickActionsView*>();
            if (!view || !view->isVisible()) continue;
            const QLabel& label = *view->state;
            const QStringList lines = label.text().split(QChar('\n'));
            const QFontMetricsF metrics(label.font());
            const QRect room = label.contentsRect();
            bool whole = !label.text().contains(QChar(0x2026)) &&
                         metrics.lineSpacing() * static_cast<double>(lines.size()) <= room.height() + 0.5;
            for (const QString& shown : lines)
                whole = whole && metrics.horizontalAdvance(shown) <= room.width();
            return say(std::string("bubble-state ") + (whole ? "whole " : "cut ") +
                       lines.join(QChar('|')).toStdString());
        }
        say("bubble-state none");
    } else if (command == "clock-panel") {
        const auto box = [](const QRect& r) {
            return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
                   std::to_string(r.height());
        };
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const auto* panel = dynamic_cast<WorldClockPanel*>(window);
            if (!panel || !panel->isVisible()) continue;
            const WorldClockPanelView& view = *panel->clockView;
            const QLabel& hint = *view.hintLabel();
            // Where the label draws its text: its alignment, wrapped when it wraps.
            const int flags = static_cast<int>(hint.alignment()) | (hint.wordWrap() ? Qt::TextWordWrap : 0);
            const QRect text = hint.fontMetrics().boundingRect(hint.contentsRect(), flags, hint.text());
            const long lines = std::lround(text.height() / static_cast<double>(hint.fontMetrics().lineSpacing()));
            std::string answer = "clock-panel " + std::to_string(view.height()) + " results " +
                                 std::to_string(view.resultButtons().size()) + " hint " +
                                 box(text.translated(hint.mapToGlobal(QPoint()))) + " lines " + std::to_string(lines) +
                                 " lit ";
            const auto& rows = view.rowViews();
            const auto lit = std::find_if(rows.begin(), rows.end(),
                                          [](const ClockRowView* row) { return row->isVisible() && row->hovered(); });
            if (lit == rows.end()) return say(answer + "none");
            return say(answer + std::to_string(lit - rows.begin()) + " " +
                       box(QRect((*lit)->mapToGlobal(QPoint()), (*lit)->size())));
        }
        say("clock-panel none");
    } else if (command == "ability") {
        std::string id;
        words >> id;
        const auto& runtimes = controller.manifestRuntimes();
        const auto found = runtimes.find(id);
        const auto* ability = found != runtimes.end() ? found->second->ability() : nullptr;
        say("ability " + id + " " + (ability ? ability->accessibilityValue() : std::string("none")));
    } else if (command == "gap") {
        std::string id;
        std::string title;
        words >> id;
        std::getline(words >> std::ws, title);
        const auto& runtimes = controller.manifestRuntimes();
        const auto found = runtimes.find(id);
        const QWidget* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle().toStdString() == title) window = widget;
        if (found == runtimes.end() || !window) return say("gap none");
        const ManifestCharacterController& character = *found->second;
        const Rect panel = character.panel().frame();
        const QRect art = ScreenCoordinates::toQtPixels(character.layout().visible.offsetBy(panel.minX(), panel.minY()),
                                                        ScreenCoordinates::primaryGeometry());
        const QRect frame = window->geometry();
        const bool onLeft = frame.center().x() > art.center().x();
        const int gap =
            onLeft ? frame.left() - (art.left() + art.width()) : art.left() - (frame.left() + frame.width());
        say("gap " + std::to_string(gap) + (onLeft ? " left" : " right"));
    } else if (command == "vida") {
        auto& vida = controller.vida();
        std::string text = "vida " + std::string(toString(vida.session().status())) + "|" + vida.stateDescription();
        if (auto* desktop = dynamic_cast<VidaDesktopController*>(&vida)) {
            const auto& cue = desktop->breathCue().cue();
            text += std::string("|cue ") + (desktop->cueVisible() ? "shown " : "hidden ") + cue.phrase() + "|" +
                    (cue.digit() ? std::to_string(*cue.digit()) : std::string("none")) + "|mouth " +
                    std::to_string(desktop->sprite().expansion());
        }
        say(text);
    } else if (command == "watch") {
        watchCommand(words);
    } else if (command == "meter") {
        meterCommand(controller, words);
    } else if (command == "assistant") {
        assistantCommand(controller, words);
    } else if (command == "snake") {
        const auto& runtimes = controller.manifestRuntimes();
        const auto found = runtimes.find("snake");
        auto* snake = found != runtimes.end() ? dynamic_cast<SnakeAbility*>(found->second->ability()) : nullptr;
        const SnakeGameView* view = snake ? snake->gameView() : nullptr;
        if (!view) {
            say("snake closed");
        } else {
            const auto centre = [view](SnakeCell cell) {
                const QPoint point = view->mapToGlobal(
                    DialoguePainting::flipped(view->board().rect(cell), view->height()).center().toPoint());
                return std::to_string(point.x()) + " " + std::to_string(point.y());
            };
            const char* facing[] = {"up", "down", "left", "right"};
            const auto& game = view->game();
            say("snake " + view->accessibilityValue() + " | head " + centre(game.body().front()) + " food " +
                (game.food() ? centre(*game.food()) : std::string("none")) + " facing " +
                facing[static_cast<int>(game.direction())]);
        }
    } else if (command == "use") {
        std::string id;
        words >> id;
        if (const auto& use = controller.settingsModel().onUse) use(id);
        say("using " + id);
    } else if (command == "size") {
        std::string which;
        words >> which;
        if (which == "all-larger")
            controller.desktopSizes().allLarger();
        else if (which == "all-smaller")
            controller.desktopSizes().allSmaller();
        else if (which == "arrange-bottom")
            controller.desktopSizes().arrangeBottom();
        else if (which == "arrange-right")
            controller.desktopSizes().arrangeRight();
        else if (which == "compact")
            controller.desktopSizes().toggleCompactSize();
        else
            return say("unknown " + line);
        say("size done");
    } else if (command == "shapes") {
        int shaped = 0;
        int visible = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* panel = dynamic_cast<QtPanelWindow*>(widget);
            if (!panel || !panel->isVisible()) continue;
            ++visible;
            if (panel->boundingShaped()) ++shaped;
        }
        say("shapes " + std::to_string(shaped) + " of " + std::to_string(visible));
    } else if (command == "shape-reads") {
        int reads = 0;
        int drawn = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (const auto* panel = dynamic_cast<QtPanelWindow*>(widget); panel && panel->isVisible()) {
                reads += panel->boundingShapeReads();
                drawn += panel->drawings();
            }
        say("shape-reads " + std::to_string(reads) + " drawn " + std::to_string(drawn));
    } else if (command == "press") {
        std::string text;
        std::getline(words >> std::ws, text);
        if (QAbstractButton* button = visibleButton(text)) {
            QTimer::singleShot(0, button, [button] { button->click(); });
            return say("pressed");
        }
        say("press none");
    } else if (command == "where") {
        std::string text;
        std::getline(words >> std::ws, text);
        if (const QAbstractButton* button = visibleButton(text)) {
            const QPoint middle = button->mapToGlobal(button->rect().center());
            return say("where " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
        }
        say("where none");
    } else if (command == "row") {
        std::string title;
        std::getline(words >> std::ws, title);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            for (const SettingsRow* row : window->findChildren<SettingsRow*>()) {
                const QWidget* control = row->content();
                if (!row->isVisible() || !control || row->titleLabel()->text().toStdString() != title) continue;
                bool in = true;
                for (const QWidget* up = row->parentWidget(); up; up = up->parentWidget())
                    if (const auto* area = qobject_cast<const QScrollArea*>(up)) {
                        const QWidget* view = area->viewport();
                        in = view->rect().contains(QRect(control->mapTo(view, QPoint()), control->size()));
                        break;
                    }
                const QPoint middle = control->mapToGlobal(control->rect().center());
                return say("row " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
                           (in ? " in" : " out"));
            }
        }
        say("row none");
    } else if (command == "field") {
        std::string title;
        std::getline(words >> std::ws, title);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            for (const SettingsRow* row : window->findChildren<SettingsRow*>()) {
                if (!row->isVisible() || row->titleLabel()->text().toStdString() != title) continue;
                if (const auto* field = row->findChild<QLineEdit*>()) {
                    const QPoint middle = field->mapToGlobal(field->rect().center());
                    return say("field " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
                               (field->isEnabled() ? " enabled " : " disabled ") + field->text().toStdString());
                }
            }
        }
        say("field none");
    } else if (command == "arrow") {
        // The up arrow of a settings row's stepper, where it stands and whether it takes a click.
        std::string title;
        std::getline(words >> std::ws, title);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            for (const SettingsRow* row : window->findChildren<SettingsRow*>()) {
                if (!row->isVisible() || row->titleLabel()->text().toStdString() != title) continue;
                if (const auto* stepper = row->findChild<SettingsStepper*>()) {
                    const QAbstractButton* up = stepper->upButton();
                    const QPoint middle = up->mapToGlobal(up->rect().center());
                    return say("arrow " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
                               (up->isEnabled() ? " enabled" : " disabled"));
                }
            }
        }
        say("arrow none");
    } else if (command == "usable") {
        // Whether the shown button with this text, or else the control of the shown row with this title, takes a
        // click.
        std::string text;
        std::getline(words >> std::ws, text);
        const QWidget* control = visibleButton(text);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (control || !window->isVisible()) continue;
            for (const SettingsRow* row : window->findChildren<SettingsRow*>())
                if (row->isVisible() && row->content() && row->titleLabel()->text().toStdString() == text) {
                    control = row->content();
                    break;
                }
        }
        if (!control) return say("usable none");
        say(control->isEnabled() ? "usable yes" : "usable no");
    } else if (command == "shows") {
        std::string text;
        std::getline(words >> std::ws, text);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                for (const QLabel* label : window->findChildren<QLabel*>())
                    if (label->isVisible() && label->text().toStdString() == text) return say("shows yes");
        say("shows no");
    } else if (command == "clipped") {
        QStringList cut;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                for (const QString& what : ClippedTexts::find(*widget))
                    cut << what;
        say("clipped " + (cut.isEmpty() ? std::string("none") : cut.join(QStringLiteral(" || ")).toStdString()));
    } else {
        say("unknown " + line);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    return runApplication(
        argc, argv,
        [](AppController& controller) {
            if (const auto agents = DodiAgentService::shared()) {
                agents->onJumpFinished = [](const DodiAgentTarget& target, bool done) {
                    ++jumps().finished;
                    if (done) ++jumps().done;
                    say(std::string("jumped ") + (done ? "done " : "failed ") + target.tty + target.path +
                        target.bundleID);
                };
            }
            auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
            auto pending = std::make_shared<std::string>();
            QObject::connect(input, &QSocketNotifier::activated, input, [&controller, input, pending] {
                char buffer[512];
                const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (count <= 0) {
                    input->setEnabled(false);
                    return;
                }
                pending->append(buffer, static_cast<std::size_t>(count));
                for (auto end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
                    const std::string line = pending->substr(0, end);
                    pending->erase(0, end + 1);
                    perform(controller, line);
                }
            });
        },
        [](StandardNeighbours& neighbours) {
            // With a key of its own the check signs documents and serves them over TLS with a certificate
            // that this run alone trusts; otherwise the configuration is switched by command.
            const char* key = std::getenv("QUILLABODE_TEST_CONFIG_KEY");
            if (!key) {
                neighbours.controlSystemOverride = [] { return std::make_unique<SwitchableControlSystem>(); };
                return;
            }
            neighbours.configKeyOverride = Base64::decode(key).value_or("");
            if (const char* authority = std::getenv("QUILLABODE_TEST_CA_FILE")) {
                auto configuration = QSslConfiguration::defaultConfiguration();
                configuration.addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(authority)));
                QSslConfiguration::setDefaultConfiguration(configuration);
            }
        });
}
