#include "Foundation/HugePageArena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

using namespace quillabode;

// Small requests come from blocks of their own, aligned and apart from one another; large ones from the heap;
// a pool on top of it reuses what it is given back.
TEST(HugePageArena, HandsOutAlignedMemoryThatDoesNotOverlap) {
    HugePageArena arena;
    std::vector<std::pair<std::uint8_t*, std::size_t>> taken;
    for (std::size_t i = 0; i < 40000; ++i) {
        const std::size_t size = 8 + (i * 37) % 200;
        const std::size_t alignment = std::size_t(1) << (i % 5);
        auto* memory = static_cast<std::uint8_t*>(arena.allocate(size, alignment));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0U);
        std::memset(memory, static_cast<int>(i % 251), size);
        taken.emplace_back(memory, size);
    }
    EXPECT_GT(arena.reserved(), HugePageArena::blockSize) << "more than one block";
    EXPECT_EQ(arena.reserved() % HugePageArena::blockSize, 0U);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto [memory, size] = taken[i];
        ASSERT_TRUE(std::all_of(memory, memory + size, [&](std::uint8_t b) { return b == i % 251; })) << i;
    }
    std::sort(taken.begin(), taken.end());
    for (std::size_t i = 1; i < taken.size(); ++i)
        ASSERT_LE(taken[i - 1].first + taken[i - 1].second, taken[i].first);

    const std::size_t before = arena.reserved();
    void* large = arena.allocate(HugePageArena::blockSize, 64);
    std::memset(large, 1, HugePageArena::blockSize);
    arena.deallocate(large, HugePageArena::blockSize, 64);
    EXPECT_EQ(arena.reserved(), before) << "a large request is the heap's";

    std::pmr::unsynchronized_pool_resource pool(std::pmr::pool_options{2048, 256}, &arena);
    std::pmr::vector<std::pmr::vector<int>> vectors(&pool);
    for (int i = 0; i < 1000; ++i)
        vectors.emplace_back(static_cast<std::size_t>(i % 50), i);
    EXPECT_EQ(vectors[999].size(), 49U);
    EXPECT_EQ(vectors[999].back(), 999);
}
