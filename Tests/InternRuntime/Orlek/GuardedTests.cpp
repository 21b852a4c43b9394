#include "Orlek/Guarded.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace quillabode::orlek;

namespace {

struct Owner {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::string heard;
};

} // namespace

TEST(Guarded, PassesTheOwnerAndArgumentsUntilTheOwnerIsGone) {
    auto owner = std::make_unique<Owner>();
    const std::function<void(const std::string&, int)> callback =
        guarded(owner->alive, *owner, [](Owner& self, const std::string& word, int times) {
            for (int i = 0; i < times; ++i)
                self.heard += word;
        });
    callback("ab", 2);
    EXPECT_EQ(owner->heard, "abab");

    owner->alive.reset();
    callback("cd", 1);
    EXPECT_EQ(owner->heard, "abab");
    // The owner itself may go now; the callback must not touch it.
    owner.reset();
    callback("ef", 1);
}
