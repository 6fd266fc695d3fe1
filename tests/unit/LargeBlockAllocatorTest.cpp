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

constexpr size_t kMiB = size_t{1} << 20;

// Whether any mapping of the process overlaps the bytes from `start` on.
bool mapped(uintptr_t start, size_t size) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t dash = line.find('-');
        const uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
        const uintptr_t to = std::stoull(line.substr(dash + 1), nullptr, 16);
        if (from < start + size && start < to) return true;
    }
    return false;
}

}  // namespace

// Blocks on either side of the large size and of a huge page's size hold every byte they were
// asked for.
TEST(LargeBlockAllocator, BlocksHoldTheirBytes) {
    const size_t sizes[] = {64, LargeBlocks::kFrom - 1, LargeBlocks::kFrom, LargeBlocks::kFrom + 1,
                            2 * kMiB,  2 * kMiB + 1, 7 * kMiB + 3};
    for (const size_t size : sizes) {
        std::vector<uint8_t, LargeBlockAllocator<uint8_t>> block(size, 0xA5);
        block.front() = 1;
        block.back() = 2;
        size_t marked = 0;
        for (const uint8_t byte : block) marked += byte == 0xA5;
        EXPECT_EQ(marked, size - 2) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % alignof(std::max_align_t), 0u) << size;
    }
}

// A large block is given back whole: nothing of the huge pages it was mapped in stays behind.
TEST(LargeBlockAllocator, LargeBlocksAreGivenBackWhole) {
    for (const size_t size : {LargeBlocks::kFrom, 2 * kMiB + 1, 7 * kMiB + 3}) {
        void* block = LargeBlocks::allocate(size);
        const auto start = reinterpret_cast<uintptr_t>(block);
        const size_t wholePages = (size + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
        EXPECT_TRUE(mapped(start, wholePages));
        LargeBlocks::release(block, size);
        EXPECT_FALSE(mapped(start, wholePages)) << size;
    }
}

TEST(LargeBlockAllocator, ImpossibleSizesThrow) {
    EXPECT_THROW((void)LargeBlockAllocator<uint64_t>().allocate(SIZE_MAX / 4), std::bad_array_new_length);
    EXPECT_THROW((void)LargeBlocks::allocate(SIZE_MAX - 10), std::bad_alloc);
    EXPECT_THROW((void)LargeBlocks::allocate(SIZE_MAX - (size_t{3} << 20)), std::bad_alloc);
}
