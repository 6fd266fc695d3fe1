#pragma once

#include <cstddef>
#include <new>

#include <tirel/export.h>

namespace tirel::platform {

// Memory for the large blocks a decoder fills at once: a dictionary of many members, the
// entries read from a long text. A block of kFrom bytes or more is mapped on its own, in whole
// huge pages where the system offers them, so that filling it takes a page fault per 2 MiB
// instead of one per 4 KiB; smaller blocks come from operator new. A block takes whole huge
// pages once touched, at most twice what it was asked for (a block of just over 1 MiB takes
// 2 MiB). Any thread.
class TIREL_EXPORT LargeBlocks {
public:
    static constexpr std::size_t kFrom = std::size_t{1} << 20;  // the smallest large block: 1 MiB

    // A block of `bytes` (at least kFrom), aligned for any type; throws std::bad_alloc.
    static void* allocate(std::size_t bytes);
    // Gives back a block allocate() gave for `bytes`.
    static void release(void* block, std::size_t bytes) noexcept;
};

// A standard allocator that takes its large blocks from LargeBlocks. Stateless: every one
// releases what any other allocated.
template <typename T>
class LargeBlockAllocator {
public:
    using value_type = T;  // what it allocates room for

    // Every allocator is like every other, whatever it allocates.
    LargeBlockAllocator() noexcept = default;
    // The allocator of one type made from that of another.
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    // Room for `count` values; throws std::bad_alloc, or std::bad_array_new_length when the
    // size is beyond any.
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LargeBlocks::kFrom) return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
        return static_cast<T*>(LargeBlocks::allocate(bytes));
    }
    // Gives back room allocate() gave for `count` values.
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LargeBlocks::kFrom) {
            ::operator delete(block, std::align_val_t{alignof(T)});
        } else {
            LargeBlocks::release(block, bytes);
        }
    }

    // Always: each releases what any other allocated.
    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tirel::platform
