#pragma once

#include "Characters/DialogueButton.hpp"

#include <functional>

namespace quillabode {

/// One of the calendar assistant's two large buttons ("Talk", "Type"): the shared pixel button in the intern's
/// colours, without a symbol, clicked by Return while it has the keyboard. Its title and treatment are fixed
/// when it is made; its action can be replaced at any time.
class InternActionButton : public DialogueButton {
public:
    static constexpr int standardHeight = 30;

    InternActionButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent = nullptr);

    /// The next click runs `action`.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    QSize sizeHint() const override;

private:
    std::function<void()> action_;
};

} // namespace quillabode
