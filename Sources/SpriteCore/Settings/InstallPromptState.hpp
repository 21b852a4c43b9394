#pragma once

namespace quillabode {

/// The move offer on the tutorial card: asking, moving, failed or finished.
class InstallPromptState {
public:
    enum class Phase { asking, moving, failure, finished };

    Phase phase() const { return phase_; }
    /// The card's sentence for the phase.
    const char* text() const;

    /// asking → moving.
    bool move();
    /// moving → failure.
    bool failed();
    /// asking or failure → finished; refused while moving and once finished.
    bool carryOn();

    bool operator==(const InstallPromptState&) const = default;

private:
    Phase phase_ = Phase::asking;
};

} // namespace quillabode
