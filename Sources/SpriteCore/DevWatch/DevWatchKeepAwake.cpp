/*
 * Keeps the user's wish apart from the inhibitors actually held. Switching on stores the wish but
 * takes the inhibitors only while active; activating applies a stored wish, and deactivating lets
 * go without clearing it.
 */
#include "DevWatch/DevWatchKeepAwake.hpp"

namespace quillabode {

DevWatchKeepAwake::DevWatchKeepAwake(std::shared_ptr<DevWatchAwakeAssertionAPI> api, bool savedOn,
                                     std::function<void(bool)> persist)
    : api_(std::move(api)), persist_(std::move(persist)), requested_(savedOn) {}

DevWatchKeepAwake::~DevWatchKeepAwake() { releaseAll(); }

void DevWatchKeepAwake::releaseAll() {
    for (auto id : assertions_)
        api_->release(id);
    assertions_.clear();
    isOn_ = false;
}

bool DevWatchKeepAwake::setOn(bool on) {
    requested_ = on;
    if (persist_) persist_(on);
    if (!on) {
        releaseAll();
        return true;
    }
    // While inactive the wish is merely kept. When already on, returning here avoids taking a
    // second set.
    if (!isActive_ || isOn_) return true;
    for (auto assertion : allDevWatchAwakeAssertions) {
        const auto id = api_->create(assertion);
        if (!id) {
            refusal_ = api_->refusal();
            if (!refusal_) refusal_ = refusedText;
            releaseAll();
            requested_ = false;
            if (persist_) persist_(false);
            return false;
        }
        // Recorded as soon as it is granted, so that if the next one is refused, releaseAll gives
        // this one back.
        assertions_.push_back(*id);
    }
    isOn_ = true;
    refusal_.reset();
    return true;
}

bool DevWatchKeepAwake::activate() {
    isActive_ = true;
    return !requested_ || setOn(true);
}

void DevWatchKeepAwake::deactivate() {
    isActive_ = false;
    releaseAll();
}

} // namespace quillabode
