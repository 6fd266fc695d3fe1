#include <tirel/platform/foundation/LargeBlockAllocator.h>

#include <sys/mman.h>

#include <cstdint>

namespace tirel::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whole huge pages: what the block is mapped as.
std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* LargeBlocks::allocate(std::size_t bytes) {
    const std::size_t size = mappedSize(bytes);
    if (size < bytes || size > SIZE_MAX - kHugePage) throw std::bad_alloc();
    // Mapped one huge page larger, so that a huge-page boundary can be its start; the rest is
    // given back at once.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + kHugePage - (aligned + size); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are off, the block fills with ordinary pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void LargeBlocks::release(void* block, std::size_t bytes) noexcept { munmap(block, mappedSize(bytes)); }

}  // namespace tirel::platform
