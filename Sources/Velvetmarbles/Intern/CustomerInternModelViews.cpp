/*
 * Ties the adapter to the model's notifications for its lifetime and translates between the two
 * Mode enums.
 */
#include "Intern/CustomerInternModelViews.hpp"

namespace quillabode {

CustomerInternModelViews::CustomerInternModelViews(std::shared_ptr<CustomerInternModel> model)
    : model_(std::move(model)) {
    observer_ = model_->addObserver([this] { changes_.publish(); });
}

// The observer captures this, so it must be gone before the object is; the shared pointer keeps
// the model alive until then.
CustomerInternModelViews::~CustomerInternModelViews() { model_->removeObserver(observer_); }

CustomerInternViewModel::Mode CustomerInternModelViews::mode() const {
    switch (model_->mode()) {
    case CustomerInternModel::Mode::actions: return Mode::actions;
    case CustomerInternModel::Mode::setup: return Mode::setup;
    case CustomerInternModel::Mode::conversation: return Mode::conversation;
    }
    // Reached only by a value outside the enum.
    return Mode::actions;
}

void CustomerInternModelViews::setMode(Mode mode) {
    switch (mode) {
    case Mode::actions: model_->setMode(CustomerInternModel::Mode::actions); break;
    case Mode::setup: model_->setMode(CustomerInternModel::Mode::setup); break;
    case Mode::conversation: model_->setMode(CustomerInternModel::Mode::conversation); break;
    }
}

} // namespace quillabode
