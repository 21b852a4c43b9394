#pragma once

#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Intern/DialogView.hpp"
#include "Intern/OrlekSpriteView.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/SpeechAudio.hpp"
#include "Orlek/Voice.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class Clock;
class ReduceMotion;
class Screens;
class Pointer;

namespace orlek {
class Config;
}

/// What the intern's windows need of his voice: a line spoken with a start and an end, blips, silence.
class OrlekVoice {
public:
    using Started = std::function<void()>;
    using Ended = std::function<void(std::optional<orlek::VoiceError>)>;
    virtual ~OrlekVoice() = default;
    /// `onStart` once when the voice begins, then `onEnd` once; both at once when muted or the text is empty;
    /// neither once superseded by another line or stop().
    virtual void say(const std::string& text, Started onStart, Ended onEnd) = 0;
    virtual void blip(orlek::Blip blip) = 0;
    virtual void stop() = 0;
};

/// The dialog window: Escape that no control used closes the conversation.
class OrlekDialogPanel final : public QtPanelWindow {
public:
    OrlekDialogPanel() : QtPanelWindow(Keys::accepted) {}
    DialogView* dialog = nullptr;

protected:
    void cancelOperation() override {
        if (dialog && dialog->onEscape) dialog->onEscape();
    }
};

/// The intern on the desktop: his sprite, dialog box and power-up badge windows, where they stand, his
/// stored place and size, blinking and bobbing, and how the box presents a line page by page while he speaks.
/// Main thread only. Geometry in global points, y up.
class OrlekController {
public:
    struct Environment {
        orlek::Config& config;
        Scheduler& scheduler;
        const Clock& clock;
        const Screens& screens;
        const Pointer& pointer;
        ReduceMotion& reduceMotion;
        OrlekVoice& voice;
        std::shared_ptr<const OrlekArt> art;
        QFont boxFont;
        QFont badgeFont;
        /// Seeds the blinks' random times.
        std::uint32_t seed = 0;
        /// Makes his sprite's window; a plain panel unless a test stands in for the window system.
        std::function<std::unique_ptr<QtPanelWindow>()> makeSpritePanel = {};
    };

    explicit OrlekController(Environment environment);
    ~OrlekController();

    void activate();
    void deactivate();
    bool active() const { return active_; }

    void clampSprite();
    bool placeBox();
    bool placeBadge();
    void saveFrame();
    void restoreFrame();
    void setVisibleHeight(double height, bool continuous);
    void updateBadge();
    /// The box and the badge, each only while visible, box first.
    std::vector<PanelWindow*> attachmentWindows() const;
    void tick();
    /// Whether his window passes the mouse through: only where the pointer decides it, off his art. Where his
    /// drawn pixels route the clicks (an input shape), the window always takes them, as nothing follows the
    /// pointer there to take them back.
    void updateMousePassthrough();

    /// Presents a line: paged, spoken while it types out at 45 characters a second, then `then` once the last
    /// page is shown and the voice has ended.
    void show(const std::string& text, const std::optional<std::string>& spoken, DialogView::Mode mode,
              orlek::Pose pose, std::function<void()> then);
    void typeOut();
    void pageFinishedIfReady();
    void advance();
    void showInputRow();
    void thinking();
    /// The listening strip with its level meter, the box in front and the listening pose.
    void listening();
    /// One page shown whole at once and nothing spoken: a short note above the typing row.
    void showNote(const std::string& text);
    /// Ends speech and typing at once and forgets what was to follow the box.
    void stopVoice();
    /// Muting: the voice stops, and a line he was speaking is typed out to its end and goes on as usual.
    void muteVoice();
    /// Closes the box and the line in progress: he stands idle, unbobbed, and blinks afresh.
    void closeBox();

    QtPanelWindow& sprite() { return *sprite_; }
    OrlekSpriteView& spriteView() { return *spriteView_; }
    OrlekDialogPanel& box() { return *box_; }
    DialogView& dialog() { return *dialog_; }
    QtPanelWindow& badge() { return *badge_; }
    OrlekBadgeView& badgeView() { return *badgeView_; }
    bool speaking() const { return speaking_; }
    const orlek::Animation& animation() const { return animation_; }
    /// How many times the dialog was asked to redraw by the tick.
    int dialogRedraws() const { return dialogRedraws_; }

    // Set by the owner.
    std::function<void()> onClick;
    std::function<std::unique_ptr<QMenu>()> menuProvider;
    std::function<void()> onUserClose;
    std::function<void()> onGeometryChanged;
    std::function<void(double)> onResize;
    std::function<std::vector<Rect>()> attachmentObstacles;
    /// A typed reply; the conversation decides what to do with it.
    std::function<void(const std::string&)> onSubmit;
    std::function<void(bool)> onChoice;
    std::function<void()> onMic;
    std::function<void()> onType;

private:
    std::optional<Rect> placementVisible() const;
    std::vector<Rect> obstacles() const;
    Rect spriteArtOnScreen(const Rect& rect) const;
    void sizeBox(double height);
    void moved();
    void redrawDialog();

    Environment env_;
    std::unique_ptr<QtPanelWindow> sprite_;
    OrlekSpriteView* spriteView_;
    std::unique_ptr<OrlekDialogPanel> box_;
    DialogView* dialog_;
    std::unique_ptr<QtPanelWindow> badge_;
    OrlekBadgeView* badgeView_;
    orlek::Animation animation_;
    bool active_ = false;
    bool speaking_ = false;
    std::function<void()> afterText_;
    Scheduled typer_;
    Scheduled anim_;
    int dialogRedraws_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
