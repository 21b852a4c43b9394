#pragma once

#include <memory>
#include <utility>

namespace quillabode {

/// A callback that runs `body` with its owner while the owner lives and does nothing afterwards. The owner
/// holds `lifetime` (a shared pointer to itself) and ends it in its destructor, by resetting it or by setting
/// the pointer it holds to null; callbacks that outlive it then return a default value. `body` takes the owner
/// first, then the callback's own arguments.
template <typename Owner, typename Body> auto weakly(const std::shared_ptr<Owner*>& lifetime, Body body) {
    return [lifetime = std::weak_ptr<Owner*>(lifetime), body = std::move(body)](auto&&... arguments) {
        using Result = decltype(body(std::declval<Owner&>(), arguments...));
        if (const auto alive = lifetime.lock(); alive && *alive) return body(**alive, arguments...);
        return Result();
    };
}

/// The lifetime an owner hands to its own callbacks: `weakly` guards one as above, `end()` (called in the
/// owner's destructor before its members go, or left to this member's own destruction) makes every callback
/// do nothing from then on, and `weak()` is for code that checks by hand.
template <typename Owner> class Lifetime {
public:
    explicit Lifetime(Owner* owner) : alive_(std::make_shared<Owner*>(owner)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    template <typename Body> auto weakly(Body body) const { return quillabode::weakly(alive_, std::move(body)); }
    void end() { alive_.reset(); }
    std::weak_ptr<Owner*> weak() const { return alive_; }

private:
    std::shared_ptr<Owner*> alive_;
};

} // namespace quillabode
