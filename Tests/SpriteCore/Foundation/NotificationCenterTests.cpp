/*
 * Checks that posting a name runs its observers in the order they were added, and that removal by
 * ID holds even in the middle of a post.
 */
#include "Foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(NotificationCenter, DeliversByNameInOrder) {
    NotificationCenter centre;
    std::vector<std::string> heard;
    centre.addObserver("A", [&] { heard.push_back("a1"); });
    const int second = centre.addObserver("A", [&] { heard.push_back("a2"); });
    centre.addObserver("B", [&] { heard.push_back("b"); });
    centre.post("A");
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "a2"}));
    centre.removeObserver(second);
    centre.post("A");
    centre.post("C");
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "a2", "a1"}));
}

TEST(NotificationCenter, ObserversMayRemoveOthersWhilePosted) {
    NotificationCenter centre;
    int later = 0;
    int laterID = 0;
    // Reads laterID when posted, not when added, so it sees the ID assigned on the next line.
    centre.addObserver("A", [&] { centre.removeObserver(laterID); });
    laterID = centre.addObserver("A", [&] { ++later; });
    centre.post("A");
    EXPECT_EQ(later, 0);
}
