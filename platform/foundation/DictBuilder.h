#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <tirel/platform/foundation/LargeBlockAllocator.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// Makes the dictionary of entries read from outside input, a later entry replacing an earlier
// one with the same key. Inserting entry by entry searches the growing tree, whose nodes lie
// all over memory, once per entry; here the keys are sorted once, mostly by their first eight
// bytes packed into one number, and each node is linked in at the end of the tree. An entry is
// anything with a member `key`, a std::string_view. Stateless; any thread.
class DictBuilder {
public:
    // A vector whose large buffer fills with few page faults: for the entries of a long text.
    template <typename T>
    using Block = std::vector<T, LargeBlockAllocator<T>>;

    // Adds an entry read after those in `entries`. One with the key of the entry just before it
    // replaces that one at once, so that a key repeated over and over takes no room.
    template <typename Entries, typename Entry>
    static void add(Entries& entries, const Entry& entry) {
        if (!entries.empty() && entries.back().key == entry.key) {
            entries.back() = entry;
        } else {
            entries.push_back(entry);
        }
    }

    // The order in which to make the dictionary of `entries` (in the order read): appends to
    // `order` first the indexes of the entries that a later one replaces, then those of the
    // entries kept, in key order. Returns how many were replaced.
    template <typename Entry, typename Order>
    static size_t keyOrder(std::span<const Entry> entries, Order& order) {
        // A small dictionary (an object of a JSON list) sorts on the stack.
        std::array<Slot, kInlineSlots> inlineSlots;
        Block<Slot> heapSlots;
        if (entries.size() > kInlineSlots) heapSlots.resize(entries.size());
        std::span<Slot> slots(entries.size() > kInlineSlots ? heapSlots.data() : inlineSlots.data(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) slots[i] = {prefixOf(entries[i].key), i};
        // With the first eight bytes alike, a key of at most eight bytes is a beginning of the
        // other one (the number is filled up with zero bytes); keys that are alike keep the
        // order read.
        const auto before = [&entries](const Slot& a, const Slot& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            const std::string_view x = entries[a.index].key, y = entries[b.index].key;
            if (x.size() <= kPrefixSize || y.size() <= kPrefixSize) {
                if (x.size() != y.size()) return x.size() < y.size();
            } else if (const int rest = x.substr(kPrefixSize).compare(y.substr(kPrefixSize)); rest != 0) {
                return rest < 0;
            }
            return a.index < b.index;
        };
        // Often the entries come in order already: a small object, a sorted reply.
        if (slots.size() < kRadixFrom) {
            if (!std::is_sorted(slots.begin(), slots.end(), before)) std::sort(slots.begin(), slots.end(), before);
        } else if (!std::is_sorted(slots.begin(), slots.end(), before)) {
            sortByPrefix(heapSlots);
            slots = heapSlots;  // sorted into another buffer
            // Slots with the same first eight bytes are still in the order read; they are sorted
            // in full unless they are all the same key of at most eight bytes.
            for (size_t start = 0, end = 0; start < slots.size(); start = end) {
                end = start + 1;
                bool alike = entries[slots[start].index].key.size() <= kPrefixSize;
                for (; end < slots.size() && slots[end].prefix == slots[start].prefix; ++end)
                    alike = alike && entries[slots[end].index].key.size() == entries[slots[start].index].key.size();
                if (!alike) std::sort(slots.begin() + start, slots.begin() + end, before);
            }
        }
        // An entry followed by one with the same key is replaced by it.
        const auto replaced = [&](size_t i) {
            return i + 1 < slots.size() && slots[i + 1].prefix == slots[i].prefix &&
                   entries[slots[i + 1].index].key == entries[slots[i].index].key;
        };
        const size_t first = order.size();
        for (size_t i = 0; i < slots.size(); ++i)
            if (replaced(i)) order.push_back(slots[i].index);
        const size_t dropped = order.size() - first;
        for (size_t i = 0; i < slots.size(); ++i)
            if (!replaced(i)) order.push_back(slots[i].index);
        return dropped;
    }

    // The dictionary of `entries` (in the order read); `value(entry)` makes the Value of each
    // entry kept.
    template <typename Entries, typename MakeValue>
    static Value::Dict build(const Entries& entries, MakeValue&& value) {
        using Entry = typename Entries::value_type;
        Block<size_t> order;
        order.reserve(entries.size());
        const size_t dropped = keyOrder(std::span<const Entry>(entries), order);
        Value::Dict dict;
        dict.reserve(order.size() - dropped);
        for (size_t i = dropped; i < order.size(); ++i) {
            const Entry& entry = entries[order[i]];
            append(dict, entry.key, value(entry));
        }
        return dict;
    }

    // Adds a member whose key comes after every key of `dict`, as keyOrder() orders them,
    // without comparing it again.
    static void append(Value::Dict& dict, std::string_view key, Value value) {
        dict.members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                   std::forward_as_tuple(std::move(value)));
    }

    // The dictionary of `members` (in the order read), taken over.
    static Value::Dict build(Block<Value::Dict::value_type>&& members) {
        struct Member {
            std::string_view key;
            size_t index;
        };
        Block<Member> entries;
        entries.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) add(entries, Member{members[i].first, i});
        return build(entries, [&members](const Member& member) { return std::move(members[member.index].second); });
    }

private:
    static constexpr size_t kPrefixSize = sizeof(uint64_t);
    // From this many entries on a radix sort pays for its counts and its second buffer.
    static constexpr size_t kRadixFrom = 256;
    static constexpr size_t kInlineSlots = 16;
    static_assert(kRadixFrom > kInlineSlots, "a radix sort sorts slots on the heap");

    struct Slot {
        uint64_t prefix;  // the key's first eight bytes, most significant first, zero-filled
        size_t index;     // of the entry
    };

    // Sorts the slots by prefix, keeping the order of equal ones: a radix sort, a byte at a time
    // from the lowest, skipping the bytes in which all prefixes are alike. Far fewer steps than a
    // comparison sort on the many entries of a large input.
    static void sortByPrefix(Block<Slot>& slots) {
        constexpr size_t kDigits = 256;
        std::vector<std::array<size_t, kDigits>> counts(kPrefixSize);
        for (const Slot& slot : slots)
            for (size_t byte = 0; byte < kPrefixSize; ++byte) ++counts[byte][(slot.prefix >> (8 * byte)) & 0xFF];
        Block<Slot> sorted(slots.size());
        for (size_t byte = 0; byte < kPrefixSize; ++byte) {
            std::array<size_t, kDigits>& next = counts[byte];
            if (next[(slots.front().prefix >> (8 * byte)) & 0xFF] == slots.size()) continue;  // all alike
            size_t offset = 0;
            for (size_t& count : next) offset += std::exchange(count, offset);
            for (const Slot& slot : slots) sorted[next[(slot.prefix >> (8 * byte)) & 0xFF]++] = slot;
            slots.swap(sorted);
        }
    }

    // Compares as the keys' first eight bytes do (as unsigned bytes, like std::string).
    static uint64_t prefixOf(std::string_view key) {
        uint64_t prefix = 0;
        if (!key.empty()) std::memcpy(&prefix, key.data(), std::min(key.size(), kPrefixSize));
        if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
        return prefix;
    }
};

}  // namespace tirel::platform
