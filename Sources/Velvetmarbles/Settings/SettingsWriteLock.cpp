/*
 * Disables the controls under a root widget while the lock is on and enables them again
 * afterwards. In apply, visit picks what should be grey, and the result is compared with greyed_,
 * the widgets this object disabled itself. The walk also installs this object as event filter, so
 * later changes in the page queue another apply. The applying_ flag keeps the filter from
 * answering the changes apply makes.
 */
#include "Settings/SettingsWriteLock.hpp"

#include "Settings/SettingsRow.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace quillabode {

namespace {

constexpr const char* writesNoSettingsProperty = "quillabodeWritesNoSettings";

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

SettingsWriteLock::SettingsWriteLock(QObject* parent) : QObject(parent) {}

// The mark is read on the next walk; setting it does not start one.
void SettingsWriteLock::markWritesNoSettings(QWidget* control) { control->setProperty(writesNoSettingsProperty, true); }

bool SettingsWriteLock::writesNoSettings(const QWidget* widget) {
    return widget->property(writesNoSettingsProperty).toBool();
}

void SettingsWriteLock::setRoot(QWidget* root) {
    if (root == root_) return;
    // The old page is given back as its forms had it.
    applying_ = true;
    for (const auto& widget : greyed_)
        if (widget) widget->setEnabled(true);
    applying_ = false;
    greyed_.clear();
    root_ = root;
    apply();
}

void SettingsWriteLock::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    apply();
}

// Reports whether the subtree holds a control or a mark, and appends the outermost widgets to
// disable. A row with a slider yields just the row; if the row also holds a marked button, it
// yields the slider alone.
SettingsWriteLock::Holds SettingsWriteLock::visit(QWidget* widget, std::vector<QWidget*>& grey) {
    // A marked subtree is not entered: nothing in it is greyed or watched, and its mark keeps the
    // ancestors from being greyed whole.
    if (writesNoSettings(widget)) return {false, true};
    // Repeated walks are harmless, since Qt does not install the same filter twice on an object.
    widget->installEventFilter(this);
    Holds holds{isControl(widget), false};
    std::vector<QWidget*> inside;
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (!childWidget || childWidget->isWindow()) continue;
        const Holds found = visit(childWidget, inside);
        holds.control = holds.control || found.control;
        holds.marked = holds.marked || found.marked;
    }
    // A row greys with its title, as a form greys a row it turns off; what holds a usable control is gone into.
    const bool whole = isControl(widget) || dynamic_cast<SettingsRow*>(widget) != nullptr;
    if (holds.control && !holds.marked && whole)
        grey.push_back(widget);
    else
        grey.insert(grey.end(), inside.begin(), inside.end());
    return holds;
}

void SettingsWriteLock::apply() {
    scheduled_ = false;
    applying_ = true;
    std::vector<QWidget*> grey;
    // Unlocked or without a root, the list stays empty and the loop below frees everything held.
    if (locked_ && root_) visit(root_, grey);
    const auto wanted = [&](QWidget* widget) { return std::find(grey.begin(), grey.end(), widget) != grey.end(); };
    std::vector<QPointer<QWidget>> kept;
    for (const auto& widget : greyed_) {
        if (!widget) continue;
        if (wanted(widget)) {
            kept.push_back(widget);
        } else {
            // A row freed because it gained a marked control has its other controls in the new
            // list, and they are disabled singly below.
            widget->setEnabled(true);
        }
    }
    for (QWidget* widget : grey) {
        // WA_ForceDisabled is set by an explicit disable, not by one inherited from a parent. A
        // widget skipped for it never enters greyed_, so unlocking does not enable it.
        const bool ours = std::find(kept.begin(), kept.end(), widget) != kept.end();
        // One its form turned off stays the form's; one of ours that its form turned on again is greyed again.
        if (!ours && widget->testAttribute(Qt::WA_ForceDisabled)) continue;
        widget->setEnabled(false);
        if (!ours) kept.push_back(widget);
    }
    greyed_ = std::move(kept);
    applying_ = false;
}

// Gathers a burst of changes into one pass: ten rows added together cause a single apply. It must
// be queued, because ChildAdded can arrive while the child is still being constructed and its
// final type cannot yet be recognised.
void SettingsWriteLock::scheduleApply() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { apply(); }, Qt::QueuedConnection);
}

bool SettingsWriteLock::eventFilter(QObject* watched, QEvent* event) {
    // Filters stay installed after unlocking, so events are ignored here until the lock returns.
    if (locked_ && !applying_) {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved: scheduleApply(); break;
        case QEvent::EnabledChange:
            // Only a widget that became enabled matters; one its form turns off needs no greying.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isEnabled()) scheduleApply();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillabode
