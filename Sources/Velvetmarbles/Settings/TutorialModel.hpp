#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Settings/InstallPromptState.hpp"
#include "Settings/TutorialState.hpp"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// What the tutorial card shows. The controller writes the fields and then calls `publish()`; the card
/// redraws on `changed`. The callbacks are the card's buttons and keys.
class TutorialModel : public QObject {
    Q_OBJECT

public:
    TutorialStep step = TutorialStep::arrival;
    /// False fades the card out.
    bool visible = true;
    /// Blur radius while fading out.
    double blur = 0;
    /// Horizontal offset of the attention dot.
    double dotOffset = 0;
    bool reducedMotion = false;
    /// The bubble's pointer is on its left side.
    bool pointerOnLeft = false;
    /// Height of the pointer's tip above the card's bottom edge.
    double pointerY = 64;
    std::function<void()> onSkip;
    std::function<void()> onEscape;
    /// A landing phase 0, 1 or 2 that the card reached while it lands.
    std::function<void(int)> onLanding;
    /// The answer to the start-at-login question.
    std::function<void(bool)> onLogin;
    /// Shown under the login buttons.
    std::optional<std::string> loginError;
    /// Present while the card shows the install offer.
    std::optional<InstallPromptState> installation;
    std::function<void()> onMove;
    std::function<void()> onDeferInstall;
    DialoguePalette palette = DialoguePalette::zozed;

    /// Tells the card that fields changed.
    void publish() { emit changed(); }

signals:
    void changed();
};

} // namespace quillabode
