#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/LargeBlockAllocator.h>

namespace tirel::platform {

// A dynamic value mirroring the platform's objects: nothing, null, boolean, integer,
// floating point, text, bytes, list, dictionary with text keys, or an error.
// A value type: copies are deep. Code tests a value's kind before it uses it; the
// accessors that return pointers give nullptr for any other kind, and the pointers live as
// long as the value is not changed. Not synchronised: threads may share a value for reading.
class TIREL_EXPORT Value {
public:
    // The containers a value can hold.
    using List = std::vector<Value>;
    class Dict;                          // text keys, in order
    using Bytes = std::vector<uint8_t>;  // raw bytes

    // A dictionary: members with distinct text keys, kept in key order side by side in one
    // block (a large one in huge pages, see LargeBlockAllocator.h), and used as a std::map of the same types is (find, count, contains, at,
    // operator[], emplace, try_emplace, insert, insert_or_assign, erase, lower_bound). A lookup
    // is a binary search. A member added or removed moves those after it, so a large dictionary
    // is made with its members in key order, each added at the end (emplace_hint at end() takes
    // that at no cost); one member in the middle of a small one costs what a tree's node would.
    // Any change invalidates iterators, pointers and references into it, as a value's change
    // does. A member's key is never changed in place: that would break the order.
    class Dict {
    public:
        using key_type = std::string;                       // a member's key
        using mapped_type = Value;                          // a member's value
        using value_type = std::pair<std::string, Value>;   // a member
        using size_type = std::size_t;                      // a count of members
        using allocator_type = LargeBlockAllocator<value_type>;  // where the block comes from
        using iterator = std::vector<value_type, allocator_type>::iterator;  // to a member, in key order
        using const_iterator = std::vector<value_type, allocator_type>::const_iterator;  // to a member, read only

        Dict() = default;
        // Of several members with one key the first is kept, as std::map keeps it.
        Dict(std::initializer_list<value_type> members) {
            members_.reserve(members.size());
            for (const value_type& member : members) emplace(member.first, member.second);
        }

        // The members in key order, how many there are, and removing them all.
        iterator begin() noexcept { return members_.begin(); }
        iterator end() noexcept { return members_.end(); }
        const_iterator begin() const noexcept { return members_.begin(); }
        const_iterator end() const noexcept { return members_.end(); }
        const_iterator cbegin() const noexcept { return members_.cbegin(); }
        const_iterator cend() const noexcept { return members_.cend(); }
        size_type size() const noexcept { return members_.size(); }
        bool empty() const noexcept { return members_.empty(); }
        void clear() noexcept { members_.clear(); }
        // Room for `count` members in all, so that adding them in key order moves nothing.
        void reserve(size_type count) { members_.reserve(count); }

        // The first member whose key is not before `key`.
        iterator lower_bound(std::string_view key) { return begin() + lowerIndex(key); }
        const_iterator lower_bound(std::string_view key) const { return begin() + lowerIndex(key); }
        // The member with this key; end() when there is none.
        iterator find(std::string_view key) {
            const size_type at = lowerIndex(key);
            return at < size() && members_[at].first == key ? begin() + at : end();
        }
        const_iterator find(std::string_view key) const {
            const size_type at = lowerIndex(key);
            return at < size() && members_[at].first == key ? begin() + at : end();
        }
        bool contains(std::string_view key) const { return find(key) != end(); }
        size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
        // The member's value; throws std::out_of_range when there is none, as std::map does.
        Value& at(std::string_view key) {
            const iterator it = find(key);
            if (it == end()) throw std::out_of_range("Value::Dict::at: no such key");
            return it->second;
        }
        const Value& at(std::string_view key) const {
            const const_iterator it = find(key);
            if (it == end()) throw std::out_of_range("Value::Dict::at: no such key");
            return it->second;
        }
        // The member's value, added as nothing when there is none.
        Value& operator[](std::string_view key) { return try_emplace(std::string(key)).first->second; }

        // Adds a member made of `args` unless the key is there already; says where the member
        // with the key is and whether it was added.
        template <typename... Args>
        std::pair<iterator, bool> try_emplace(std::string key, Args&&... args) {
            return emplaceAt(lowerIndex(key), std::move(key), std::forward<Args>(args)...);
        }
        // As try_emplace, with a key of any type a text is made from.
        template <typename Key, typename... Args>
            requires std::constructible_from<std::string, Key&&>
        std::pair<iterator, bool> emplace(Key&& key, Args&&... args) {
            return try_emplace(std::string(std::forward<Key>(key)), std::forward<Args>(args)...);
        }
        // Adds the member unless its key is there already, as try_emplace.
        std::pair<iterator, bool> insert(value_type member) {
            return try_emplace(std::move(member.first), std::move(member.second));
        }
        // Adds the member, or gives the member with the key this value.
        template <typename V>
        std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
            auto [it, added] = try_emplace(std::move(key), std::forward<V>(value));
            if (!added) it->second = std::forward<V>(value);
            return {it, added};
        }
        // As try_emplace, looking first right before `hint`: a member that belongs there (at
        // end() for members added in key order) is added without a search.
        template <typename Key, typename... Args>
            requires std::constructible_from<std::string, Key&&>
        iterator emplace_hint(const_iterator hint, Key&& givenKey, Args&&... args) {
            std::string key(std::forward<Key>(givenKey));
            const auto at = static_cast<size_type>(hint - cbegin());
            const bool fits = (at == 0 || members_[at - 1].first < key) && (at == size() || key < members_[at].first);
            const size_type where = fits ? at : lowerIndex(key);
            return emplaceAt(where, std::move(key), std::forward<Args>(args)...).first;
        }

        // Removes the member with this key; how many were removed (0 or 1).
        size_type erase(std::string_view key) {
            const const_iterator it = find(key);
            if (it == end()) return 0;
            members_.erase(it);
            return 1;
        }
        // Removes the member there; the member after it.
        iterator erase(const_iterator position) { return members_.erase(position); }

        // The same members: the same keys with equal values.
        bool operator==(const Dict& other) const { return members_ == other.members_; }

    private:
        friend class DictBuilder;  // adds members it has put in key order without comparing them again

        size_type lowerIndex(std::string_view key) const {
            const auto it = std::partition_point(members_.begin(), members_.end(),
                                                 [key](const value_type& member) { return member.first < key; });
            return static_cast<size_type>(it - members_.begin());
        }
        // Adds the member at `at`, its place in key order, unless the member there has the key.
        template <typename... Args>
        std::pair<iterator, bool> emplaceAt(size_type at, std::string&& key, Args&&... args) {
            if (at < size() && members_[at].first == key) return {begin() + at, false};
            const iterator it =
                members_.emplace(begin() + at, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                 std::forward_as_tuple(std::forward<Args>(args)...));
            return {it, true};
        }

        std::vector<value_type, allocator_type> members_;  // in key order
    };

    // What a value holds.
    enum class Kind { Nothing, Null, Bool, Integer, Real, Text, Bytes, List, Dict, Error };

    Value() = default;  // nothing
    // A boolean.
    Value(bool b) : data_(b) {}
    // An unsigned integer above the largest int64_t becomes floating point, as the JSON
    // reader does, rather than wrapping round to a negative number.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T i) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (i > static_cast<T>(std::numeric_limits<int64_t>::max())) {
                data_ = static_cast<double>(i);
                return;
            }
        }
        data_ = static_cast<int64_t>(i);
    }
    // A floating-point number.
    Value(double d) : data_(d) {}
    // A null pointer gives nothing.
    Value(const char* s) {
        if (s) data_ = std::string(s);
    }
    // A text, bytes, a list, a dictionary or an error, taken over.
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(Bytes b) : data_(std::move(b)) {}
    Value(List l) : data_(std::move(l)) {}
    Value(Dict d) : data_(std::move(d)) {}
    Value(platform::Error e) : data_(ErrorBox(std::move(e))) {}
    // The optional's value, or nothing when it is empty.
    template <typename T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    // The null value (as the platform's null object), not nothing.
    static Value null() {
        Value v;
        v.data_ = NullTag{};
        return v;
    }
    // A dictionary or a list of the given items.
    static Value dict(std::initializer_list<Dict::value_type> items) { return Value(Dict(items)); }
    static Value list(std::initializer_list<Value> items) { return Value(List(items)); }

    // The kind, and tests of it.
    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNothing() const { return kind() == Kind::Nothing; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isDict() const { return kind() == Kind::Dict; }
    bool isError() const { return kind() == Kind::Error; }

    // What the value holds when it is of that kind; nullptr for any other.
    const bool* boolean() const { return std::get_if<bool>(&data_); }
    const int64_t* integer() const { return std::get_if<int64_t>(&data_); }
    const double* real() const { return std::get_if<double>(&data_); }
    const std::string* text() const { return std::get_if<std::string>(&data_); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&data_); }
    const List* list() const { return std::get_if<List>(&data_); }
    List* list() { return std::get_if<List>(&data_); }
    const Dict* dict() const { return std::get_if<Dict>(&data_); }
    Dict* dict() { return std::get_if<Dict>(&data_); }
    const platform::Error* error() const {
        const auto* box = std::get_if<ErrorBox>(&data_);
        return box ? box->get() : nullptr;
    }

    // The text, when this is a text; nothing otherwise.
    std::optional<std::string> textValue() const;
    // A number as double (integers widened), when this is a number.
    std::optional<double> numberValue() const;

    // Dictionary member; a shared nothing value when this is no dictionary or the key is missing.
    const Value& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
    // Sets a member; a nothing value becomes an empty dictionary first. No effect on other kinds.
    void set(const std::string& key, Value value);
    // Removes a member of a dictionary.
    void remove(const std::string& key);
    // Walks nested dictionaries; any member along the path that is not a dictionary counts as missing.
    const Value& at(std::initializer_list<const char*> path) const;

    // Deep equality: same kind, same contents.
    bool operator==(const Value& other) const = default;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    // An error is rare in a value and much larger than anything else it holds, so it is kept
    // apart: every value, and with it every list item and dictionary node, is nearly a third smaller.
    class ErrorBox {
    public:
        explicit ErrorBox(platform::Error e) : error_(std::make_unique<platform::Error>(std::move(e))) {}
        ErrorBox(const ErrorBox& other) : error_(std::make_unique<platform::Error>(*other.error_)) {}
        ErrorBox(ErrorBox&&) noexcept = default;
        ErrorBox& operator=(const ErrorBox& other) {
            *error_ = *other.error_;
            return *this;
        }
        ErrorBox& operator=(ErrorBox&&) noexcept = default;
        const platform::Error* get() const { return error_.get(); }
        bool operator==(const ErrorBox& other) const { return *error_ == *other.error_; }

    private:
        std::unique_ptr<platform::Error> error_;  // never null but when moved from
    };
    std::variant<std::monostate, NullTag, bool, int64_t, double, std::string, Bytes, List, Dict, ErrorBox> data_;
};

}  // namespace tirel::platform
