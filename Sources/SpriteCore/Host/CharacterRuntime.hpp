#pragma once

#include <functional>
#include <memory>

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

/// A runtime made on its first activation: a character that never comes on the desktop costs nothing. Until
/// then deactivating it does nothing; a factory that makes none leaves it inert.
class DeferredRuntime final : public CharacterRuntime {
public:
    using Factory = std::function<std::shared_ptr<CharacterRuntime>()>;

    explicit DeferredRuntime(Factory make) : make_(std::move(make)) {}

    void prepareForActivation() override {
        if (auto* runtime = made()) runtime->prepareForActivation();
    }
    void activate() override {
        if (auto* runtime = made()) runtime->activate();
    }
    void deactivate() override {
        if (runtime_) runtime_->deactivate();
    }
    bool isMade() const { return runtime_ != nullptr; }

private:
    CharacterRuntime* made() {
        if (!runtime_ && make_) {
            // Made once, even when the factory made nothing.
            const Factory make = std::move(make_);
            make_ = nullptr;
            runtime_ = make();
        }
        return runtime_.get();
    }

    Factory make_;
    std::shared_ptr<CharacterRuntime> runtime_;
};

} // namespace quillabode
