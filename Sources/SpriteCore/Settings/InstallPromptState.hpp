#pragma once

#include <string>

namespace quillabode {

/// The move offer on the tutorial card: asking, moving, failed or finished.
class InstallPromptState {
public:
    enum class Phase { asking, moving, failure, finished };

    Phase phase() const { return phase_; }
    /// Said when a failed move gives no reason of its own.
    static constexpr const char* defaultFailure = "I could not move myself there.";

    /// The card's sentence for the phase: the reason of a failed move in the failure phase.
    std::string text() const;

    /// asking → moving.
    bool move();
    /// moving → failure, keeping why (the default sentence when empty).
    bool failed(std::string reason = defaultFailure);
    /// asking or failure → finished; refused while moving and once finished.
    bool carryOn();

    bool operator==(const InstallPromptState&) const = default;

private:
    Phase phase_ = Phase::asking;
    std::string failure_;
};

} // namespace quillabode
