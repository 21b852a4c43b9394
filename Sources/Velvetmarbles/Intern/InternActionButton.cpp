/*
 * Sets up the shared dialogue button for the assistant and runs whichever action is stored at the
 * moment of the click; an empty action does nothing.
 */
#include "Intern/InternActionButton.hpp"

#include <QFontMetrics>

namespace quillabode {

InternActionButton::InternActionButton(const QString& title, bool primary, std::function<void()> action,
                                       QWidget* parent)
    : DialogueButton(title, primary ? Treatment::primary : Treatment::quiet, parent), action_(std::move(action)) {
    setDialoguePalette(DialoguePalette::intern);
    setSymbol(Symbol::none);
    setActivatesOnReturn(true);
    setFixedHeight(standardHeight);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may replace itself.
        if (const auto run = action_) run();
    });
}

// Leaves 48 pixels beside the title: one 40 wide asks for 88 by 30.
QSize InternActionButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 48, standardHeight};
}

} // namespace quillabode
