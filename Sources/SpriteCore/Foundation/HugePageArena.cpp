#include "Foundation/HugePageArena.hpp"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace quillabode {

namespace {

bool isLarge(std::size_t bytes) { return bytes > HugePageArena::blockSize / 4; }

// A block aligned to its size, so that the system can give it one huge page; nullptr when there is no memory.
void* mapBlock() {
    const std::size_t size = HugePageArena::blockSize;
    void* mapped = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + size - 1) & ~(size - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + 2 * size - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only advice: without huge pages the block is filled a page at a time, as any other memory.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

HugePageArena::~HugePageArena() {
    for (void* block : blocks_)
        ::munmap(block, blockSize);
}

void* HugePageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (isLarge(bytes)) return ::operator new(bytes, std::align_val_t(alignment));
    auto at = reinterpret_cast<std::uintptr_t>(next_);
    at = (at + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    if (!next_ || at + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
        void* block = mapBlock();
        if (!block) throw std::bad_alloc();
        blocks_.push_back(block);
        next_ = static_cast<std::byte*>(block);
        end_ = next_ + blockSize;
        at = reinterpret_cast<std::uintptr_t>(next_);
    }
    next_ = reinterpret_cast<std::byte*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

void HugePageArena::do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) {
    // A small request's memory stays in its block until the arena goes.
    if (isLarge(bytes)) ::operator delete(pointer, std::align_val_t(alignment));
}

} // namespace quillabode
