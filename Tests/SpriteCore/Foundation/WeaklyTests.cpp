/*
 * Wraps callbacks with weakly and Lifetime and calls them before and after the owner's lifetime
 * ends. While it lasts, the callback receives the owner by reference and passes its result on;
 * afterwards the body is skipped and a default value comes back. The wrapped callback holds no
 * strong reference, so it can outlive the owner.
 */
#include "Foundation/Weakly.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace quillabode;

namespace {

struct Owner {
    std::string seen;
    // Shares a pointer to the owner's address, not the owner itself. A copied Owner would still
    // carry the address of the original.
    std::shared_ptr<Owner*> lifetime = std::make_shared<Owner*>(this);
};

} // namespace

TEST(Weakly, RunsWithTheOwnerOnlyWhileItsLifetimeLasts) {
    struct Row {
        const char* what;
        // Two ways to end a lifetime: dropping the shared pointer, or keeping it and clearing the
        // address inside. A callback has to notice both.
        std::function<void(Owner&)> end;
    } const rows[] = {
        {"reset", [](Owner& owner) { owner.lifetime.reset(); }},
        {"set to null", [](Owner& owner) { *owner.lifetime = nullptr; }},
    };
    for (const auto& row : rows) {
        Owner owner;
        const std::function<int(const std::string&, int)> callback =
            weakly(owner.lifetime, [](Owner& self, const std::string& text, int number) {
                self.seen += text;
                return number * 2;
            });
        EXPECT_EQ(callback("a", 4), 8) << row.what;
        EXPECT_EQ(owner.seen, "a") << row.what;
        row.end(owner);
        // The result falls back to 0 instead of 8, and seen stays "a" because the body did not
        // run.
        EXPECT_EQ(callback("b", 4), 0) << row.what;
        EXPECT_EQ(owner.seen, "a") << row.what;
    }
}

TEST(Weakly, KeepsNoOwnerAlive) {
    auto owner = std::make_unique<Owner>();
    const std::weak_ptr<Owner*> watch = owner->lifetime;
    std::function<void()> callback = weakly(owner->lifetime, [](Owner& self) { self.seen += "x"; });
    owner.reset();
    // Expired although callback still exists, so the wrapper captured only a weak reference.
    EXPECT_TRUE(watch.expired());
    callback();
}

TEST(Lifetime, EndingItStopsItsCallbacksAndItsWeakPointer) {
    struct Holder {
        int calls = 0;
        Lifetime<Holder> lifetime{this};
    } holder;
    const std::function<int(int)> callback = holder.lifetime.weakly([](Holder& self, int number) {
        ++self.calls;
        return number + 1;
    });
    const std::weak_ptr<Holder*> weak = holder.lifetime.weak();
    EXPECT_EQ(callback(1), 2);
    ASSERT_TRUE(weak.lock());
    EXPECT_EQ(*weak.lock(), &holder);
    // Ends the lifetime while holder still exists, so its call count can be read afterwards.
    holder.lifetime.end();
    EXPECT_EQ(callback(1), 0);
    EXPECT_EQ(holder.calls, 1);
    EXPECT_TRUE(weak.expired());
}

TEST(Lifetime, EndsWithItsOwnerWhenNotEndedByHand) {
    struct Holder {
        Lifetime<Holder> lifetime{this};
    };
    auto holder = std::make_unique<Holder>();
    // Lives outside the Holder so that it can be checked once the Holder is gone.
    bool ran = false;
    const std::function<void()> callback = holder->lifetime.weakly([&ran](Holder&) { ran = true; });
    const std::weak_ptr<Holder*> weak = holder->lifetime.weak();
    holder.reset();
    callback();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(weak.expired());
}
