#pragma once

#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterLayout.hpp"
#include "Focus/FocusTimer.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/StoreFileHold.hpp"
#include "Foundation/Weakly.hpp"
#include "Host/CharacterRuntime.hpp"
#include "Platform/AlphaMap.hpp"
#include "Platform/PanelWindow.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace quillabode {

class Clock;
class ManifestCharacterAbility;
struct PanelBeside;
class ManifestSpriteView;
class Pointer;
class Screens;
class SettingsStore;

/// The runtime of a character drawn from a pack: its panel and view, its pose and blink, its frame on screen and
/// in the preferences, whether its panel lets the mouse through, and, when its manifest asks, its own focus timer.
/// Everything else comes from its ability, which reaches the character only through this controller.
class ManifestCharacterController : public CharacterRuntime {
public:
    /// What the controller reaches outside itself.
    struct Environment {
        SettingsStore& defaults;
        const Clock& clock;
        Scheduler& scheduler;
        const Screens& screens;
        const Pointer& pointer;
        /// The system's Reduce Motion setting.
        std::function<bool()> reduceMotion;
        /// The user's application data ("<it>/Velvetmarbles/dedazud/<id>/focus-timer.json").
        std::filesystem::path applicationSupport;
    };

    /// Builds the panel, view and timer for a companion that has a pack. Not shown afterwards.
    ManifestCharacterController(Companion character, Environment environment, std::unique_ptr<PanelWindow> panel);
    ~ManifestCharacterController() override;
    ManifestCharacterController(const ManifestCharacterController&) = delete;
    ManifestCharacterController& operator=(const ManifestCharacterController&) = delete;

    const Companion& character() const { return character_; }
    const std::string& characterID() const { return character_.rawValue(); }
    const ManifestCharacter& pack() const { return *character_.pack(); }
    bool usesTimer() const;

    ManifestCharacterAbility* ability() const { return ability_.get(); }
    /// Set once by the application controller, which then updates the pose and redraws.
    void setAbility(std::shared_ptr<ManifestCharacterAbility> ability);

    PanelWindow& panel() { return *panel_; }
    const PanelWindow& panel() const { return *panel_; }
    ManifestSpriteView& view() { return *sprite_; }
    const ManifestSpriteView& view() const { return *sprite_; }
    /// The view's current layout: unit, size, artwork, visible, face and ground.
    const ManifestCharacterLayout& layout() const;
    /// True while it is on the desktop.
    bool shown() const { return shown_; }
    /// True while the user drags its view.
    bool dragging() const;
    /// What placing a window beside the character needs now: its frame, art and face, the screens and the
    /// attachment obstacles.
    PanelBeside panelBeside() const;

    const FocusTimer& timer() const { return timer_; }
    const FocusTimerStore& store() const { return store_; }
    /// Why the timer's file cannot be read, while that lasts: the timer takes no command until it reads, and the
    /// character's status says why.
    const std::optional<std::string>& timerProblem() const { return timerFile_.problem(); }

    // The host's side.
    void prepareForActivation() override;
    void activate() override;
    void deactivate() override;

    /// The quick actions' primary button of a timer character.
    void performPrimaryAction();
    /// The quick actions' "Reset" of a timer character.
    void reset();
    /// Pauses a running focus timer now and saves it.
    virtual void pauseTimer();
    std::string primaryTitle() const;
    std::string status() const;

    /// Chooses and shows the pose; abilities call it whenever what they show changes.
    void updatePose();
    /// Writes the frame; unforced writes come at most once a second.
    void saveFrame(bool force);
    /// Keeps the art inside the visible frame of its screen, holding its anchor.
    virtual void clampFrame();
    /// A desktop height in points; continuous during a live resize.
    void setVisibleHeight(double height, bool continuous);
    /// Lets the panel take the mouse only while the pointer is over opaque art.
    void updateMousePassthrough();
    /// The same with a pointer location already read.
    void updateMousePassthrough(Point pointer);
    /// The same, reading the pointer only when the panel's clicks depend on it.
    void updateMousePassthrough(const std::function<Point()>& pointer);
    /// Whether the panel's clicks depend on where the pointer is: shown, and not routed by the art's region.
    bool followsPointer() const;
    /// The system's Reduce Motion setting changed.
    void motionChanged();
    /// Redraws the view.
    void redraw();

    /// Dropped text or links; the view takes drops only while this is set.
    void setOnDropText(std::function<void(const std::string&)> callback);

    // Set by the application controller when it builds the runtime.
    std::function<void()> onClick;
    /// After every change of the focus timer and on every tick; abilities fire it too.
    std::function<void()> onChange;
    /// The user moved the panel.
    std::function<void()> onMoved;
    /// The user scrolled or pinched over the art: a change of height in points.
    std::function<void(double)> onResize;
    std::function<std::unique_ptr<QMenu>()> menuProvider;
    /// Screen rectangles that the ability's windows should avoid.
    std::function<std::vector<Rect>()> attachmentObstacles;

private:
    std::string key(const char* suffix) const { return "dedazud." + characterID() + suffix; }
    void viewMoved();
    void scheduleBlink();
    void blinkStep();
    void startTickTimer();
    void tick();
    void saveTimer();
    /// Reads the timer's file again while it could not be read; true once the timer is the file's.
    bool timerRead();
    void changed();
    void pointerRegionChanged();
    void updateInputRegion();
    /// What the panel's input shape was last made from, so an unchanged drawing sends nothing to the window system.
    struct InputRegionKey {
        std::string pose;
        ManifestCharacterLayout layout;
        Rect artwork;
        int squash = 0;
        int lift = 0;
        double scale = 0;
        bool operator==(const InputRegionKey&) const = default;
    };

    Companion character_;
    Environment env_;
    std::shared_ptr<ManifestCharacterAbility> ability_;
    std::unique_ptr<PanelWindow> panel_;
    std::unique_ptr<ManifestSpriteView> sprite_;
    FocusTimer timer_;
    FocusTimerStore store_;
    StoreFileHold timerFile_;
    Scheduled tickTimer_;
    Date lastFrameSave_{-1e300};
    Scheduled blinkWork_;
    bool shown_ = false;
    /// The regions of the last few drawings: a blink goes back and forth between two.
    KeptShapes<InputRegionKey> inputRegions_{3};
    Lifetime<ManifestCharacterController> lifetime_;
};

} // namespace quillabode
