#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"

#include <memory>
#include <string>

namespace quillabode {

/// What every stand-in ability shares until its character's own subsystem arrives: it keeps its controller
/// weakly, remembers whether it is active and describes the character by its role. The character stands on
/// the desktop in its idle pose and blinks as its manifest says.
class StandInAbility : public ManifestCharacterAbility {
public:
    explicit StandInAbility(std::weak_ptr<ManifestCharacterController> runtime) : runtime_(std::move(runtime)) {}

    std::string accessibilityValue() const override {
        const auto runtime = runtime_.lock();
        return runtime ? runtime->character().manifest().role : std::string();
    }
    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void pause() override {}

    /// Between activate() and deactivate().
    bool active() const { return active_; }
    const std::weak_ptr<ManifestCharacterController>& runtime() const { return runtime_; }

private:
    std::weak_ptr<ManifestCharacterController> runtime_;
    bool active_ = false;
};

} // namespace quillabode
