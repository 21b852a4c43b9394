#pragma once

#include <cstddef>
#include <memory_resource>
#include <utility>
#include <vector>

namespace quillabode {

/// Memory for many small objects that live long (a pool's chunks), taken from the system in blocks of 2 MiB
/// that it may back with huge pages. Filling tens of MiB a 4 KiB page at a time costs a fault per page, which on
/// some systems (virtual machines) costs more than the work that fills the memory. Requests larger than a
/// quarter of a block come from the heap and go back to it; the rest goes back to the system with the arena.
/// Not safe for concurrent use.
class HugePageArena final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t blockSize = std::size_t(2) << 20;

    HugePageArena() = default;
    ~HugePageArena() override;
    HugePageArena(const HugePageArena&) = delete;
    HugePageArena& operator=(const HugePageArena&) = delete;

    /// How many bytes of blocks the arena holds.
    std::size_t reserved() const { return blocks_.size() * blockSize; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<void*> blocks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

} // namespace quillabode
