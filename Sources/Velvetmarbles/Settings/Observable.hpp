#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillabode {

/// Keeps an observer registered for as long as it is held.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<std::function<void()>> observer) : observer_(std::move(observer)) {}
    void cancel() { observer_.reset(); }

private:
    std::shared_ptr<std::function<void()>> observer_;
};

/// An object whose views re-read it whenever one of its published values changes.
class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    /// The observer runs after every published change until the subscription is dropped.
    [[nodiscard]] Subscription observe(std::function<void()> observer) const {
        auto shared = std::make_shared<std::function<void()>>(std::move(observer));
        observers_.push_back(shared);
        return Subscription(shared);
    }

    /// Tells every observer; an observer may subscribe or unsubscribe others meanwhile.
    void publish() const {
        auto observers = observers_;
        std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : observers)
            if (auto observer = weak.lock()) (*observer)();
    }

private:
    mutable std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

/// A value of an observable object: assigning a different value publishes the owner's change.
template <typename T> class Published {
public:
    Published(const ObservableObject& owner, T initial) : owner_(&owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    void set(T value) {
        if (value_ == value) return;
        value_ = std::move(value);
        owner_->publish();
    }
    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }
    /// Tests the value as it tests itself (an optional for presence).
    bool operator!() const requires requires(const T& value) { !value; }
    { return !value_; }
    explicit operator bool() const requires(!std::is_arithmetic_v<T>) && requires(const T& value) {
        static_cast<bool>(value);
    }
    { return static_cast<bool>(value_); }
    template <typename U> friend bool operator==(const Published& published, const U& other) {
        return published.get() == other;
    }

private:
    const ObservableObject* owner_;
    T value_;
};

/// A two-way connection between a control and one value of a model: the control reads with get,
/// writes the user's changes with set, and reads again whenever the source publishes.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
    const ObservableObject* source = nullptr;

    /// Straight into a published value: writing stores it, nothing more.
    static Binding to(Published<T>& value, const ObservableObject& owner) {
        return Binding{[&value] { return value.get(); }, [&value](T next) { value = std::move(next); }, &owner};
    }
};

} // namespace quillabode
