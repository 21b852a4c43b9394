#include "Foundation/Weakly.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace quillabode;

namespace {

struct Owner {
    std::string seen;
    std::shared_ptr<Owner*> lifetime = std::make_shared<Owner*>(this);
};

} // namespace

TEST(Weakly, RunsWithTheOwnerOnlyWhileItsLifetimeLasts) {
    struct Row {
        const char* what;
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
        EXPECT_EQ(callback("b", 4), 0) << row.what;
        EXPECT_EQ(owner.seen, "a") << row.what;
    }
}

TEST(Weakly, KeepsNoOwnerAlive) {
    auto owner = std::make_unique<Owner>();
    const std::weak_ptr<Owner*> watch = owner->lifetime;
    std::function<void()> callback = weakly(owner->lifetime, [](Owner& self) { self.seen += "x"; });
    owner.reset();
    EXPECT_TRUE(watch.expired());
    callback();
}
