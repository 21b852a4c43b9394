#pragma once

#include "App/CharacterGeometry.hpp"
#include "Characters/ArrangeLayout.hpp"
#include "Characters/CrispSizing.hpp"
#include "Characters/DesktopSizePreview.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWindow;

namespace quillabode {

struct AppEnvironment;
struct ArrangementPlan;
class CharacterHost;
class ControlBubble;
class InternRuntime;
class ManifestCharacterController;
class OnboardingController;
class PanelWindow;
class PixelSpriteView;
class QuickActions;
class VidaController;

/// How tall each character stands on the desktop and where its feet are remembered: its own crisp height,
/// the size slider's live preview, steps of one device pixel per art pixel, and the arrangements along the
/// right or bottom edge with their short eased move. Per-character operations concern the application's
/// active character.
class DesktopSizes {
public:
    /// What sizing reads and asks of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        OnboardingController& onboarding;
        VidaController& vida;
        /// None when the catalog has no intern.
        InternRuntime* intern;
        const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& manifestRuntimes;
        PanelWindow& focusLightPanel;
        const PixelSpriteView& focusLightView;
        ControlBubble& controlBubble;
        QuickActions& quickActions;
        /// The focus light's own reduced-motion setting.
        const bool& focusLightReducesMotion;

        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        std::function<std::string()> active;
        /// Runs the body with the character as the active one.
        std::function<void(const std::string&, const std::function<void()>&)> as;
        /// Runs the body once per on-screen character, as the active one.
        std::function<void(const std::function<void()>&)> forEachOnScreen;
        std::function<CharacterGeometry(const std::string&)> geometry;
        std::function<Rect(const Rect&)> visibleFrame;
        /// The character's own panel; none for one without.
        std::function<PanelWindow*(const std::string&)> desktopPanel;
        /// Moves the character so that its feet stand at the point, inside the screen.
        std::function<void(const std::string&, Point)> place;
        std::function<bool()> isDragging;
        std::function<void()> anchorDesktopAttachments;
        std::function<void()> refreshLibrary;
        std::function<void()> refreshMenu;
        /// The height the settings window's size slider shows.
        std::function<void(double)> showSliderHeight;
        /// Resizes the focus light to a whole-canvas height; saves it when asked, sizes continuously when asked.
        std::function<void(double, bool save, bool continuous)> resizeFocusLight;
    };

    explicit DesktopSizes(Context context);
    ~DesktopSizes();
    DesktopSizes(const DesktopSizes&) = delete;
    DesktopSizes& operator=(const DesktopSizes&) = delete;

    // Menu commands. Per-character ones act on the active character.
    void smaller();
    void larger();
    void defaultSize();
    void allSmaller();
    void allLarger();
    void allDefaultSize();
    void arrangeRight();
    void arrangeBottom();
    /// Switches the common compact height on or off along the last edge.
    void toggleCompactSize();
    /// The edge of the last arrangement: "bottom" is stored as such, anything else counts as the right edge.
    ArrangeLayout::Edge lastArrangeEdge() const;
    /// Lines the on-screen characters up along the edge, switching compact mode on or off as asked.
    void arrange(ArrangeLayout::Edge edge, bool enableCompact, bool disableCompact);
    /// Makes every art pixel of the active character one device pixel taller (+1) or shorter (-1).
    void stepSize(int step);

    /// The active character's stored desktop height: absent when none or no number is stored, 320 when not
    /// finite, else within 140 … 600.
    std::optional<double> desktopHeight() const;
    /// The user chose a height for the active character.
    void setDesktopHeight(double height);
    /// The settings window's size slider began (true) or ended (false) an edit.
    void editSizeSlider(bool editing);
    /// A new height from the size slider while it is held.
    void requestSizePreview(double height);
    const DesktopSizePreview& sizePreview() const { return sizePreview_; }

    /// Stores where the active character's feet stand; the shared launch fallback at most once a second while
    /// a drag lasts. Nothing while a size is being applied.
    void recordDesktopAnchor();
    /// A character coming on screen: its stored height (the older single height, else its art's, the first
    /// time) is applied.
    void initializeSize(const std::string& characterID);
    /// Every on-screen character is laid out again for the pixel density its window now has.
    void reconcileAllBacking();
    void reconcileActiveBacking();
    /// A character's window reports another pixel density: its art is laid out again for it, feet in place.
    void desktopBackingChanged(const PanelWindow* window);
    void desktopBackingChanged(QWindow* window);
    /// Ends a running arrangement at once; its completion runs exactly once.
    void finishArrangement();
    /// Ends the slider's preview at once, committing the height it showed.
    void finishSizePreview();

private:
    void applyDesktopHeight(const std::string& characterID, std::optional<double> preview);
    double crispVisibleHeight(double height) const;
    void previewSize(double height);
    void restoreNormalSizes();
    /// A stored number that is finite and above 0.
    std::optional<double> positiveNumber(const std::string& key) const;
    /// Sizes the focus light so that its visible art is this many points high: on whole device pixels unless
    /// continuous. Only a settled height (no preview, no arrangement) is saved.
    void applyFocusLightHeight(double height, bool continuous, bool save);
    /// The backing scale of the first screen that the frame meets, else the main screen's, else 2.
    double backingScale(const Rect& frame) const;
    /// What crisp sizing needs of the active character now.
    CrispSizing crispSizing() const;
    /// The window a character stands in on the desktop; none for one without a window.
    PanelWindow* desktopWindow(const std::string& characterID) const;
    /// Device pixels per point that the character last drew for.
    double renderingScale(const std::string& characterID) const;
    /// The height of the focus light's whole canvas as its view draws it; not above 0 before it has a size.
    double focusLightCanvasHeight() const;
    bool systemReducesMotion() const;
    void sizePreviewTick();
    void sizeReleaseTick();

    bool mayArrange() const;
    void arrangementFrame(const ArrangementPlan& plan, double progress);
    void completeArrangement(const ArrangementPlan& plan);
    /// The windows that stay in front of the on-screen characters: their attachments, then the notice bubble.
    std::vector<PanelWindow*> frontWindows() const;

    CharacterHost* host() const { return ctx_.host(); }
    std::string active() const { return ctx_.active(); }

    /// A callback that does nothing once this object is gone.

    Context ctx_;
    Scheduled arrangementTimer_;
    std::function<void()> arrangementCompletion_;
    bool applyingSize_ = false;
    DesktopSizePreview sizePreview_;
    Scheduled sizePreviewTimer_;
    double sizeReleaseStart_ = 0;
    double sizeReleaseFrom_ = 0;
    std::optional<double> sizeTarget_;
    Date lastAnchorSave_{-1e300};
    Lifetime<DesktopSizes> lifetime_;
};

} // namespace quillabode
