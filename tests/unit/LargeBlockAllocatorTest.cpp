#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <tirel/platform/foundation/LargeBlockAllocator.h>

using tirel::platform::LargeBlockAllocator;
using tirel::platform::LargeBlocks;

namespace {

// The process's mappings: a block given back in part would leave one behind.
size_t mappings() {
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);) ++count;
    return count;
}

}  // namespace

// Blocks on either side of the large size and of a huge page's size hold every byte they were
// asked for, and are given back whole.
TEST(LargeBlockAllocator, BlocksHoldTheirBytesAndAreGivenBackWhole) {
    constexpr size_t kMiB = size_t{1} << 20;
    const size_t sizes[] = {64, LargeBlocks::kFrom - 1, LargeBlocks::kFrom, LargeBlocks::kFrom + 1,
                            2 * kMiB,  2 * kMiB + 1, 7 * kMiB + 3};
    const size_t before = mappings();
    for (const size_t size : sizes) {
        std::vector<uint8_t, LargeBlockAllocator<uint8_t>> block(size, 0xA5);
        block.front() = 1;
        block.back() = 2;
        size_t marked = 0;
        for (const uint8_t byte : block) marked += byte == 0xA5;
        EXPECT_EQ(marked, size - 2) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % alignof(std::max_align_t), 0u) << size;
    }
    EXPECT_EQ(mappings(), before);
}

TEST(LargeBlockAllocator, ImpossibleSizesThrow) {
    EXPECT_THROW((void)LargeBlockAllocator<uint64_t>().allocate(SIZE_MAX / 4), std::bad_array_new_length);
    EXPECT_THROW((void)LargeBlocks::allocate(SIZE_MAX - 10), std::bad_alloc);
    EXPECT_THROW((void)LargeBlocks::allocate(SIZE_MAX - (size_t{3} << 20)), std::bad_alloc);
}
