#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace quillabode::testing {

/// The controls of `root` a user would see now, found by their text.
struct ViewProbe {
    QWidget* root;

    template <typename T = QAbstractButton> T* button(const QString& text) const {
        for (auto* found : root->findChildren<T*>())
            if (found->text() == text && found->isVisibleTo(root)) return found;
        return nullptr;
    }
    bool shows(const QString& text) const {
        for (auto* label : root->findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(root)) return true;
        return button(text) != nullptr;
    }
    /// Every visible label's text and every visible button's title, in creation order per kind.
    std::vector<std::string> labels() const {
        std::vector<std::string> result;
        for (auto* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty()) result.push_back(label->text().toStdString());
        return result;
    }
    std::vector<std::string> buttons() const {
        std::vector<std::string> result;
        for (auto* found : root->findChildren<QAbstractButton*>())
            if (found->isVisibleTo(root)) result.push_back(found->text().toStdString());
        return result;
    }
    void click(const QString& text) const {
        auto* found = button(text);
        if (found) found->click();
        // Widgets replaced by the click go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace quillabode::testing
