#pragma once

#include <QAccessible>
#include <QString>

namespace quillabode {

/// What assistive technologies see of a character's art (or a bubble of it): a button while it can be pressed,
/// else a picture or text. A widget that is also an AccessibleArt is described by these answers once
/// `describe()` has run; an empty text leaves Qt's own (the widget's accessible name or description).
class AccessibleArt {
public:
    virtual ~AccessibleArt() = default;

    virtual bool isAccessibilityButton() const = 0;
    /// A press from an assistive technology: a click; false when there is none.
    virtual bool accessibilityPerformPress() = 0;
    virtual QString accessibilityLabel() const { return {}; }
    virtual QString accessibilityHelp() const { return {}; }
    virtual QString accessibilityValue() const { return {}; }
    /// What it is while it cannot be pressed.
    virtual QAccessible::Role pictureRole() const { return QAccessible::Graphic; }

    /// Installs the description for every such widget; later calls do nothing.
    static void describe();
};

} // namespace quillabode
