/*
 * Stands in for a real panel: the methods that change state update plain fields and append a line
 * of text to calls, so a test can check both the result and the order of the calls. The getters
 * answer from the fields and leave no entry.
 */
#pragma once

// For Velvetmarbles tests: a panel that keeps its state and records every call, without a window.
#include "Platform/PanelWindow.hpp"

#include <string>
#include <vector>

namespace quillabode::testing {

class RecordingPanelWindow final : public PanelWindow {
public:
    explicit RecordingPanelWindow(bool canBecomeKey = false, double scale = 2)
        : backingScale(scale), canBecomeKey_(canBecomeKey) {}

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override {
        frame_ = frame;
        calls.push_back("setFrame " + toString(frame));
    }
    void orderFrontRegardless() override {
        visible_ = true;
        calls.push_back("orderFrontRegardless");
    }
    void orderOut() override {
        visible_ = false;
        // Without this, a later orderFrontRegardless() would make the panel key again, as
        // isKeyWindow() needs only both flags.
        key_ = false;
        calls.push_back("orderOut");
    }
    bool isVisible() const override { return visible_; }
    bool ignoresMouseEvents() const override { return ignores_; }
    void setIgnoresMouseEvents(bool ignores) override {
        ignores_ = ignores;
        calls.push_back(ignores ? "ignoresMouseEvents true" : "ignoresMouseEvents false");
    }
    void setInputRegion(std::shared_ptr<const AlphaMap> map) override {
        inputRegion = std::move(map);
        // Tests the member, because map is empty after the move.
        calls.push_back(inputRegion ? "setInputRegion map" : "setInputRegion none");
    }
    bool canBecomeKey() const override { return canBecomeKey_; }
    void makeKeyAndOrderFront() override {
        visible_ = true;
        // A panel that cannot become key is still shown, but isKeyWindow() stays false.
        key_ = canBecomeKey_;
        calls.push_back("makeKeyAndOrderFront");
    }
    bool isKeyWindow() const override { return visible_ && key_; }
    double backingScaleFactor() const override { return backingScale; }

    std::vector<std::string> calls;
    std::shared_ptr<const AlphaMap> inputRegion;
    // Public and not const, so a test can change the scale after construction.
    double backingScale;

private:
    bool canBecomeKey_;
    Rect frame_;
    bool visible_ = false;
    bool key_ = false;
    bool ignores_ = false;
};

} // namespace quillabode::testing
