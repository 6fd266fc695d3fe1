#pragma once

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// Makes the dictionary of entries read from outside input, a later entry replacing an earlier
// one with the same key. Inserting entry by entry searches the growing tree, whose nodes lie
// all over memory, once per entry; here the entries are sorted once and each node is linked in
// at the end of the tree, in key order. Stateless; any thread.
class DictBuilder {
public:
    // `entries`: values of any type with a member `key`, a std::string_view, in the order they
    // were read. The keys must be views into one text, each later entry's further into it (as
    // pieces of an input are), which is how the order is told apart once the entries are
    // sorted; the vector is left sorted. `value(entry)` makes the Value of each entry kept.
    template <typename Entry, typename MakeValue>
    static Value::Dict build(std::vector<Entry>& entries, MakeValue&& value) {
        const auto before = [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.key.data() < b.key.data();
        };
        // Often the entries come in order already: a small object, a sorted reply.
        if (!std::is_sorted(entries.begin(), entries.end(), before)) std::sort(entries.begin(), entries.end(), before);
        Value::Dict dict;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;  // replaced later
            dict.emplace_hint(dict.end(), std::piecewise_construct, std::forward_as_tuple(entries[i].key),
                              std::forward_as_tuple(value(entries[i])));
        }
        return dict;
    }
};

}  // namespace tirel::platform
