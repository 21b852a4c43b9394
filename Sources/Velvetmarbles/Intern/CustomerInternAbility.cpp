/*
 * Connects a shared view model to a speech bubble panel that follows a character on the desktop.
 * Model changes are posted through the scheduler and come back as anchor(), which recomputes the
 * bubble's size and place and refreshes the character. Opening goes through show(), which places
 * the panel before bringing it forward; closing goes through dismiss(), which resets the model and
 * orders the panel out. The character is held weakly, so the methods that use it lock it first and
 * do nothing once it is gone.
 */
#include "Intern/CustomerInternAbility.hpp"

#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/Scheduler.hpp"
#include "Intern/CustomerInternBubbleContent.hpp"
#include "Intern/CustomerInternBubbleGeometry.hpp"
#include "Intern/CustomerInternFrame.hpp"
#include "Intern/CustomerInternPanel.hpp"
#include "Platform/Screens.hpp"

namespace quillabode {

namespace {

using Shape = CustomerInternBubbleGeometry::Shape;

Shape shapeFor(const CustomerInternViewModel& model) {
    switch (model.mode()) {
    case CustomerInternViewModel::Mode::actions: return Shape::actions;
    case CustomerInternViewModel::Mode::setup:
        return model.state().step == InternSetupStep::welcome ? Shape::welcome : Shape::tall;
    case CustomerInternViewModel::Mode::conversation: return Shape::tall;
    }
    // Reached only by a mode value outside the enumerators.
    return Shape::tall;
}

} // namespace

CustomerInternAbility::CustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime,
                                             std::shared_ptr<CustomerInternViewModel> model, Environment environment)
    : runtime_(std::move(runtime)), model_(std::move(model)), env_(environment),
      panel_(std::make_unique<CustomerInternPanel>()), lifetime_(this) {
    // Settings, Close and Escape dismiss the bubble before their callback runs, so the callback
    // finds it already closed.
    content_ = new CustomerInternBubbleContent(*model_, lifetime_.weakly([](CustomerInternAbility& self) {
        self.dismiss();
        if (self.onSettings) self.onSettings();
    }),
                                               lifetime_.weakly([](CustomerInternAbility& self) {
                                                   self.dismiss();
                                                   if (self.onClose) self.onClose();
                                               }));
    panel_->host(content_);
    panel_->onEscape = lifetime_.weakly([](CustomerInternAbility& self) {
        self.dismiss();
        if (self.onClose) self.onClose();
    });
    panel_->onReturn = [content = content_] { return content->pressDefaultButton(); };
    model_->setOnPresent(lifetime_.weakly([](CustomerInternAbility& self) { self.show(); }));
    // After the change is complete, so the bubble sees the model's latest values.
    auto refresh = lifetime_.weakly([](CustomerInternAbility& self) {
        self.anchor();
        if (const auto character = self.runtime_.lock()) {
            character->updatePose();
            character->redraw();
        }
    });
    // The observer posts the work instead of doing it inside the notification. It holds the
    // scheduler by reference, so the scheduler must outlive the subscription.
    subscription_ = model_->observe([refresh, &scheduler = env_.scheduler] { scheduler.post(refresh); });
}

// The model is shared and may outlive this object, so both of its ways back here are cut.
CustomerInternAbility::~CustomerInternAbility() {
    model_->setOnPresent(nullptr);
    subscription_.cancel();
}

bool CustomerInternAbility::isVisible() const { return panel_->isVisible(); }

// Earlier work is cancelled before the model presents, so the bubble opens on a fresh start.
// Nothing happens while the character is not shown.
void CustomerInternAbility::presentBubble() {
    const auto runtime = runtime_.lock();
    if (!runtime || !runtime->shown()) return;
    model_->cancelWork();
    model_->present();
    show();
}

void CustomerInternAbility::dismiss() {
    model_->dismiss();
    panel_->orderOut();
}

void CustomerInternAbility::anchor() { updateAttachment(); }

void CustomerInternAbility::show() {
    const auto runtime = runtime_.lock();
    if (!runtime || !runtime->shown()) return;
    updateAttachment();
    panel_->makeKeyAndOrderFront();
}

void CustomerInternAbility::updateAttachment() {
    const auto runtime = runtime_.lock();
    if (!runtime) return;
    // A drag closes the bubble instead of moving it along; the visibility check keeps further
    // calls during the drag from dismissing it again.
    if (runtime->dragging()) {
        if (isVisible()) dismiss();
        return;
    }
    const Rect frame = runtime->panel().frame();
    std::vector<Rect> visibleFrames;
    for (const auto& screen : env_.screens.screens())
        visibleFrames.push_back(screen.visibleFrame);
    std::optional<Rect> main;
    if (const auto screen = env_.screens.mainScreen()) main = screen->visibleFrame;
    // The order matters: the character's frame and the screens give the usable area, the area
    // limits the size for the model's current shape, and the size is needed to place the bubble
    // and its pointer.
    const Rect visible = CustomerInternBubbleGeometry::visibleArea(frame, visibleFrames, main);
    const Size size = CustomerInternBubbleGeometry::size(shapeFor(*model_), visible);
    const auto& layout = runtime->layout();
    const BubblePlacement placement =
        CustomerInternBubbleGeometry::place(frame, layout.visible, layout.face.y, visible, size);
    panel_->bubble().setPointer(placement.pointerOnLeft, placement.pointerY);
    if (panel_->frame() != placement.frame) panel_->setFrame(placement.frame);
    // Runs even when the frame is unchanged, since a model change can alter the content without
    // altering the size.
    panel_->layoutContent();
}

// Dereferencing is sound because statusOverride() returns a text in both cases, giving "Intern,
// Calendar ready" or "Intern, Setup needed".
std::string CustomerInternAbility::accessibilityValue() const { return "Intern, " + *statusOverride(); }

std::optional<std::string> CustomerInternAbility::statusOverride() const {
    return model_->checklist().ready() ? "Calendar ready" : "Setup needed";
}

// The bubble opens by itself only while the welcome has not been seen; afterwards activation just
// refreshes the calendars.
void CustomerInternAbility::activate() {
    model_->refreshCalendars();
    if (!model_->state().hasSeenWelcome) {
        model_->present();
        show();
    }
}

void CustomerInternAbility::resumeMonitoring() { model_->refreshCalendars(); }

} // namespace quillabode
