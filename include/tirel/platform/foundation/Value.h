#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>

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
    using Dict = std::map<std::string, Value>;  // text keys, in order
    using Bytes = std::vector<uint8_t>;  // raw bytes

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
    static Value dict(std::initializer_list<std::pair<const std::string, Value>> items) { return Value(Dict(items)); }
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
