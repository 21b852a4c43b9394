#pragma once

#include "Platform/QtPanelWindow.hpp"

#include <functional>

namespace quillabode {

class CustomerInternFrame;

/// The floating window of the calendar assistant's bubble. It takes the keyboard without activating the
/// application, draws the bubble, and hosts the content inside the bubble's body. Escape never reaches the
/// content: the panel takes it and runs `onEscape`.
class CustomerInternPanel final : public QtPanelWindow {
public:
    CustomerInternPanel();

    void setFrame(const Rect& frame) override;
    CustomerInternFrame& bubble() const { return *bubble_; }
    /// Puts `content` in the bubble's body; the panel keeps it there as the bubble changes.
    void host(QWidget* content);
    /// Lays the content over the body again (after the pointer changed sides) and cuts the input region to
    /// the drawn bubble.
    void layoutContent();
    /// Where the panel takes clicks: the bubble's drawn pixels, never the transparent margin by the pointer.
    const std::shared_ptr<const AlphaMap>& inputRegion() const { return inputRegion_; }

    std::function<void()> onEscape;
    /// Return or Enter that no control took, wherever the keyboard focus is (on no control at all, as after
    /// the content was rebuilt): true when it was the content's default action.
    std::function<bool()> onReturn;
    /// How many times the window was moved or resized.
    int frameChanges() const { return frameChanges_; }
    /// How many times the input region was drawn again.
    int regionDrawings() const { return regionDrawings_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void cancelOperation() override;

private:
    void updateInputRegion();

    CustomerInternFrame* bubble_;
    QWidget* content_ = nullptr;
    std::shared_ptr<const AlphaMap> inputRegion_;
    struct RegionKey {
        int width = 0;
        int height = 0;
        bool pointerOnLeft = false;
        double pointerY = 0;
        double scale = 0;
        bool operator==(const RegionKey&) const = default;
    };
    RegionKey regionKey_;
    int frameChanges_ = 0;
    int regionDrawings_ = 0;
};

} // namespace quillabode
