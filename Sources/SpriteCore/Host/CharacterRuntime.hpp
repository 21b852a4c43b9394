#pragma once

#include <functional>

namespace quillabode {

/// What the host asks of every character: prepareForActivation() right before each activate(),
/// and deactivate() when it leaves the desktop.
class CharacterRuntime {
public:
    virtual ~CharacterRuntime() = default;
    virtual void prepareForActivation() {}
    virtual void activate() = 0;
    virtual void deactivate() = 0;
};

/// A runtime made of three callbacks, for the characters that have controllers of their own.
class CharacterLifecycle final : public CharacterRuntime {
public:
    using Callback = std::function<void()>;

    CharacterLifecycle(Callback prepareForActivation, Callback activate, Callback deactivate)
        : prepare_(std::move(prepareForActivation)), show_(std::move(activate)), hide_(std::move(deactivate)) {}
    CharacterLifecycle(Callback activate, Callback deactivate)
        : CharacterLifecycle(nullptr, std::move(activate), std::move(deactivate)) {}

    void prepareForActivation() override {
        if (prepare_) prepare_();
    }
    void activate() override {
        if (show_) show_();
    }
    void deactivate() override {
        if (hide_) hide_();
    }

private:
    Callback prepare_;
    Callback show_;
    Callback hide_;
};

} // namespace quillabode
