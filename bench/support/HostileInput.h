#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tirel::bench {

// The benchmark sizes of outside input: 1 KB, 64 KB and 1 MB.
inline constexpr long kKiB = 1024;
inline constexpr long kSmallInput = kKiB;
inline constexpr long kMediumInput = 64 * kKiB;
inline constexpr long kLargeInput = 1024 * kKiB;

// `prefix`, then as many whole pieces `before` + n + `after` as fit in `size` bytes, n counting
// from 0: the same shape as hostileInput() with every key distinct.
std::string numberedInput(std::string_view prefix, std::string_view before, std::string_view after, size_t size);

// `prefix`, then as many whole copies of `unit` as fit in `size` bytes, then `suffix`: never a
// unit cut short, which could turn a well-formed input into one that is rejected at once.
std::string hostileInput(std::string_view prefix, std::string_view unit, size_t size, std::string_view suffix = {});

}  // namespace tirel::bench
