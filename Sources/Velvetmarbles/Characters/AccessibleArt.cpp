/*
 * Lets Qt's accessibility layer ask a character's art what it is. `describe()` registers a
 * factory, which builds an interface for an object that is both a widget and an `AccessibleArt`.
 * The interface stores no answers: role, texts and actions are asked of the art at each query, so
 * they follow its current state.
 */
#include "Characters/AccessibleArt.hpp"

#include <QAccessibleWidget>
#include <QWidget>

namespace quillabode {

namespace {

class AccessibleArtInterface final : public QAccessibleWidget {
public:
    AccessibleArtInterface(QWidget* widget, AccessibleArt* art)
        : QAccessibleWidget(widget, art->isAccessibilityButton() ? QAccessible::Button : art->pictureRole()),
          art_(art) {}

    QAccessible::Role role() const override {
        // Asked again here because the role handed to the base constructor is fixed, while the art
        // can turn from button to picture later.
        return art_->isAccessibilityButton() ? QAccessible::Button : art_->pictureRole();
    }
    QString text(QAccessible::Text kind) const override {
        QString own;
        switch (kind) {
        case QAccessible::Name: own = art_->accessibilityLabel(); break;
        case QAccessible::Description:
        case QAccessible::Help: own = art_->accessibilityHelp(); break;
        case QAccessible::Value: own = art_->accessibilityValue(); break;
        default: break;
        }
        return own.isEmpty() ? QAccessibleWidget::text(kind) : own;
    }
    QStringList actionNames() const override {
        return art_->isAccessibilityButton() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) art_->accessibilityPerformPress();
    }

private:
    AccessibleArt* art_;
};

QAccessibleInterface* describeArt(const QString&, QObject* object) {
    // A view being destroyed is a plain QWidget by then and gets Qt's own description.
    auto* art = dynamic_cast<AccessibleArt*>(object);
    auto* widget = qobject_cast<QWidget*>(object);
    // Null tells Qt that this factory does not describe the object.
    if (art == nullptr || widget == nullptr) return nullptr;
    return new AccessibleArtInterface(widget, art);
}

} // namespace

void AccessibleArt::describe() {
    static const bool installed = [] {
        QAccessible::installFactory(&describeArt);
        return true;
    }();
    (void)installed;
}

} // namespace quillabode
