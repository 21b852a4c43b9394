#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Foundation/Color.hpp"
#include "Foundation/Geometry.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace quillabode {

/// The quick-actions bubble: the character's name, a state line, a large primary button, and smaller
/// secondary, settings and close buttons, inside a pixel speech bubble whose pointer aims at the character.
class QuickActionsView : public QWidget {
public:
    /// What the bubble needs to know of the character it speaks for.
    struct Character {
        std::string id;
        /// The manifest's name.
        std::string name;
        /// Drawn from a pack; its accent colour then replaces the palette's.
        bool fromPack = false;
        /// The manifest lists the timer behaviour.
        bool usesTimer = false;
        Color accent;
        bool operator==(const Character&) const = default;
    };

    /// Everything one update shows; an update with equal values changes nothing.
    struct Presentation {
        Character character;
        std::string title;
        std::string status;
        bool running = false;
        std::optional<std::string> secondary;
        bool secondaryEnabled = false;
        bool hasPrimaryAbility = false;
        bool tutorial = false;
        /// The status is why the character cannot do its work (a file it cannot read or save), which must read
        /// whole.
        bool statusIsProblem = false;
        bool operator==(const Presentation&) const = default;
    };

    static constexpr int standardWidth = 246;
    static constexpr int standardHeight = 160;

    explicit QuickActionsView(QWidget* parent = nullptr);

    /// Fills the bubble: the primary title and state line, whether the character's main activity runs, the
    /// secondary title (none hides the button), whether the character has a primary action of its own, whether
    /// the first-run tutorial shows the bubble, and whether the status is a problem's reason.
    void update(const Character& character, const std::string& title, const std::string& status, bool running,
                const std::optional<std::string>& secondary, bool secondaryEnabled, bool hasPrimaryAbility,
                bool tutorial, bool statusIsProblem = false);

    bool pointerOnLeft() const { return pointerOnLeft_; }
    void setPointerOnLeft(bool onLeft);
    double pointerY() const { return pointerY_; }
    void setPointerY(double y);
    const DialoguePalette& dialoguePalette() const { return palette_; }
    const std::optional<Presentation>& lastPresentation() const { return lastPresentation_; }

    /// The bubble inside the view, y up from the view's bottom.
    Rect bubble() const;
    /// The buttons that Tab visits, in order.
    std::vector<DialogueButton*> keyLoop() const;

    DialogueButton* primary;
    QLabel* name;
    QLabel* state;
    DialogueButton* secondary;
    DialogueButton* settings;
    DialogueButton* close;

    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
    std::function<void()> onSettings;
    std::function<void()> onClose;

    // The buttons' actions.
    void performPrimary();
    void performSecondary();
    void openSettings();
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void updateKeyLoop();

    DialoguePalette palette_ = DialoguePalette::zozed;
    bool pointerOnLeft_ = false;
    double pointerY_ = 116;
    std::optional<Presentation> lastPresentation_;
    /// The whole state line; the label shows it as it fits.
    QString stateText_ = QStringLiteral("Ready");
    /// The state line reads whole, given the room of two lines to the bubble's edge: a problem's reason, or a
    /// tutorial line too long for the usual one.
    bool stateReadsWhole_ = false;
};

} // namespace quillabode
