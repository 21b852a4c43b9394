#pragma once

#include "Intern/InternRuntime.hpp"
#include "Remote/RestingArt.hpp"

#include <memory>
#include <string>

namespace quillabode {

class Pointer;
class QtPanelWindow;
class RestingArtView;
class Screens;
class SettingsStore;

/// The personal intern until its own runtime comes: its idle art standing on the desktop in a panel of its
/// own, which takes the mouse only over the art. A click opens its quick actions, a right click its menu, a
/// drag moves it and the wheel asks for another size, like every other character; its place is kept.
class StandInInternRuntime final : public InternRuntime {
public:
    /// The empty border kept around the art on each side, as every character panel keeps.
    static constexpr double border = 16;

    StandInInternRuntime(RestingArt art, const std::string& characterID, const std::string& name,
                         SettingsStore& defaults, const Screens& screens, const Pointer& pointer);
    ~StandInInternRuntime() override;

    void activate() override;
    void deactivate() override;
    void pause() override {}
    void shutdown() override;

    PanelWindow* desktopWindow() override;
    void setVisibleHeight(double height, bool continuous) override;
    double renderingScale() const override { return renderingScale_; }
    void updateMousePassthrough() override;
    bool followsPointer() const override;
    bool isDragging() const override;
    std::optional<Rect> bubbleArtworkFrame() const override { return artwork_; }

    bool shown() const { return shown_; }
    QtPanelWindow& panel() { return *panel_; }
    RestingArtView& art() { return *art_; }
    /// Where the art stands inside the panel, origin at the bottom left.
    const Rect& artwork() const { return artwork_; }

private:
    void layOut(const Rect& frame);
    void clampFrame();
    void saveFrame();
    std::string frameKey() const;

    std::string characterID_;
    SettingsStore& defaults_;
    const Screens& screens_;
    const Pointer& pointer_;
    std::unique_ptr<QtPanelWindow> panel_;
    RestingArtView* art_;
    Rect artwork_;
    double renderingScale_ = 0;
    bool shown_ = false;
};

} // namespace quillabode
