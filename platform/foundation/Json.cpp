#include <tirel/platform/foundation/Json.h>

#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/DictBuilder.h"
#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

using nlohmann::json;

// Builds a Value straight from the parser's events, with an explicit stack instead of
// recursion, and refuses nesting beyond Json::kMaxDepth. An object's members are gathered in
// the order read and made into its dictionary when it closes, a later member replacing an
// earlier one with the same key.
class ValueBuilder {
public:
    bool null() { return add(Value::null()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t i) { return add(Value(static_cast<int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) { return add(Value(static_cast<uint64_t>(u))); }
    bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(static_cast<double>(d))); }
    bool string(json::string_t& s) { return add(Value(std::move(s))); }
    bool binary(json::binary_t& b) { return add(Value(Value::Bytes(b.begin(), b.end()))); }
    bool start_object(std::size_t) { return open(false); }
    bool key(json::string_t& k) {
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // The library's message quotes the text near the error; it could be a secret.
        reason_ = "The data couldn't be read because it isn't in the correct format (around character " +
                  std::to_string(position) + ").";
        return false;
    }

    std::optional<Value> take() { return std::move(result_); }
    const std::string& reason() const { return reason_; }

private:
    struct Open {
        bool list;
        Value::List items;                               // a list's, in order
        DictBuilder::Block<Value::Dict::value_type> members;  // an object's, in the order read
        std::string key;                                 // an object's current key
    };

    bool open(bool list) {
        if (open_.size() >= Json::kMaxDepth) {
            reason_ = "The data couldn't be read because it is nested too deeply.";
            return false;
        }
        open_.push_back(Open{.list = list, .items = {}, .members = {}, .key = {}});
        return true;
    }
    bool close() {
        Open& top = open_.back();
        Value done = top.list ? Value(std::move(top.items)) : Value(DictBuilder::build(std::move(top.members)));
        open_.pop_back();
        return add(std::move(done));
    }
    bool add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (Open& top = open_.back(); top.list) {
            top.items.push_back(std::move(value));
        } else {
            top.members.emplace_back(std::move(top.key), std::move(value));
        }
        return true;
    }

    std::vector<Open> open_;  // containers being filled, innermost last
    std::optional<Value> result_;
    std::string reason_;
};

// The same checks as ValueBuilder without building anything: whether the text is JSON nested
// no deeper than Json::kMaxDepth.
class DepthChecker {
public:
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(); }
    bool key(json::string_t&) { return true; }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Whether the top level is an object or a list.
    bool container() const { return container_; }

private:
    bool open() {
        if (depth_ == 0) container_ = true;  // the first event opens the top level
        return ++depth_ <= Json::kMaxDepth;
    }
    bool close() {
        --depth_;
        return true;
    }
    size_t depth_ = 0;
    bool container_ = false;
};

template <typename Handler>
bool saxParse(std::string_view text, Handler& handler) {
    return json::sax_parse(text.begin(), text.end(), &handler, json::input_format_t::json, /*strict=*/true,
                           /*ignore_comments=*/false);
}

// The fast way to read JSON: simdjson checks the text and indexes it in one go, then the values
// are made from its document, where every list knows its length and every object its members
// (so a list is made at its size, an object's members sorted once: DictBuilder). simdjson
// accepts only what the strict grammar does, gives the same numbers and texts, and refuses
// some things nlohmann reads (integers beyond 64 bits, a byte-order mark) or reads with other
// limits (its own depth): whatever it refuses, or nests beyond Json::kMaxDepth, is left to the
// nlohmann path, which has the last word and the reasons. Like the nlohmann path it keeps its
// open containers on a stack of its own, not the thread's, however deep they nest. One
// document at a time.
class DomReader {
public:
    // The value of the document's root; false when it nests too deeply.
    bool read(simdjson::dom::element root, Value& out) {
        open_.clear();
        members_.clear();
        order_.clear();
        if (!isContainer(root)) {
            out = scalar(root);
            return true;
        }
        if (!enter(root)) return false;
        while (!open_.empty()) {
            simdjson::dom::element child;
            if (!nextChild(child)) {
                Value done = finish();
                if (open_.empty()) {
                    out = std::move(done);
                } else {
                    deliver(std::move(done));
                }
            } else if (isContainer(child)) {
                if (!enter(child)) return false;
            } else {
                deliver(scalar(child));
            }
        }
        return true;
    }

    // Whether the document nests no deeper than kMaxDepth.
    static bool withinDepth(simdjson::dom::element root) {
        struct Walk {
            simdjson::dom::array::iterator item, itemsEnd;
            simdjson::dom::object::iterator member, membersEnd;
            bool list;
        };
        std::vector<Walk> open;
        const auto enter = [&open](simdjson::dom::element element) {
            if (open.size() >= Json::kMaxDepth) return false;
            Walk walk{};
            if (simdjson::dom::array list; element.get(list) == simdjson::SUCCESS) {
                walk = {list.begin(), list.end(), {}, {}, true};
            } else {
                const simdjson::dom::object dict = element.get_object().value_unsafe();
                walk = {{}, {}, dict.begin(), dict.end(), false};
            }
            open.push_back(walk);
            return true;
        };
        if (!isContainer(root)) return true;
        enter(root);
        while (!open.empty()) {
            Walk& top = open.back();
            simdjson::dom::element child;
            if (top.list ? top.item == top.itemsEnd : top.member == top.membersEnd) {
                open.pop_back();
                continue;
            }
            if (top.list) {
                child = *top.item;
                ++top.item;
            } else {
                child = (*top.member).value;
                ++top.member;
            }
            if (isContainer(child) && !enter(child)) return false;
        }
        return true;
    }

private:
    struct Member {
        std::string_view key;
        simdjson::dom::element value;
    };

    // An open list or object and what is left of it.
    struct Open {
        Value container;  // the list or the dictionary being filled
        simdjson::dom::array::iterator item, itemsEnd;  // a list's items still to read
        // An object's members are in members_ from `members` on, and its reading order in
        // order_ from `order` to `end`: the positions among the members, first of those a later
        // member replaces (read for the depth, then dropped), from `kept` on of the others, in
        // key order. `next` is the next one to read.
        size_t members = 0, order = 0, next = 0, kept = 0, end = 0;
        bool list = false;
    };

    static bool isContainer(simdjson::dom::element element) { return element.is_array() || element.is_object(); }

    static Value scalar(simdjson::dom::element element) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::INT64: return Value(element.get_int64().value_unsafe());
            case Type::UINT64: return Value(element.get_uint64().value_unsafe());
            case Type::DOUBLE: return Value(element.get_double().value_unsafe());
            case Type::STRING: return Value(element.get_string().value_unsafe());
            case Type::BOOL: return Value(element.get_bool().value_unsafe());
            case Type::NULL_VALUE: return Value::null();
            case Type::ARRAY:
            case Type::OBJECT: break;
        }
        return Value();
    }

    // Opens a list or an object: false when kMaxDepth are open already.
    bool enter(simdjson::dom::element element) {
        if (open_.size() >= Json::kMaxDepth) return false;
        Open open;
        if (simdjson::dom::array list; element.get(list) == simdjson::SUCCESS) {
            Value::List items;
            items.reserve(list.size());
            open.container = Value(std::move(items));
            open.item = list.begin();
            open.itemsEnd = list.end();
            open.list = true;
        } else {
            open.container = Value(Value::Dict{});
            open.members = members_.size();
            const simdjson::dom::object dict = element.get_object().value_unsafe();
            for (const simdjson::dom::key_value_pair member : dict) members_.push_back({member.key, member.value});
            open.order = open.next = order_.size();
            const std::span<const Member> members(members_.data() + open.members, members_.size() - open.members);
            open.kept = open.order + DictBuilder::keyOrder(members, order_);
            open.end = order_.size();
            open.container.dict()->reserve(open.end - open.kept);
        }
        open_.push_back(std::move(open));
        return true;
    }

    bool nextChild(simdjson::dom::element& child) {
        Open& top = open_.back();
        if (top.list) {
            if (top.item == top.itemsEnd) return false;
            child = *top.item;
            ++top.item;
            return true;
        }
        if (top.next == top.end) return false;
        child = members_[top.members + order_[top.next++]].value;
        return true;
    }

    // Closes the innermost container and gives its value.
    Value finish() {
        Open& top = open_.back();
        Value done = std::move(top.container);
        if (!top.list) {
            // The innermost object's members and order are the last in their vectors.
            members_.resize(top.members);
            order_.resize(top.order);
        }
        open_.pop_back();
        return done;
    }

    // Hands a value to the innermost open container.
    void deliver(Value value) {
        Open& top = open_.back();
        if (top.list) {
            top.container.list()->push_back(std::move(value));
        } else if (top.next > top.kept) {
            const std::string_view key = members_[top.members + order_[top.next - 1]].key;
            DictBuilder::append(*top.container.dict(), key, std::move(value));
        }
    }

    std::vector<Open> open_;      // innermost last
    DictBuilder::Block<Member> members_; // the members of the open objects, outermost first
    DictBuilder::Block<size_t> order_; // the open objects' reading orders, outermost first
};

// Whether the text's first character after white space opens an object or a list. (A text
// that starts otherwise can still be JSON for the nlohmann path: a scalar, or a list after a
// byte-order mark.)
bool startsContainer(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

// The text read the fast way; nothing when it is left to the nlohmann path. The parser is made
// for the call: its buffers, sized to the text, are not kept after it.
std::optional<Value> readFast(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    Value value;
    DomReader reader;
    if (!reader.read(root, value)) return std::nullopt;
    return value;
}

// Whether the text is JSON within kMaxDepth, found the fast way; nothing when it is left to the
// nlohmann path.
std::optional<bool> checkFast(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    if (!DomReader::withinDepth(root)) return std::nullopt;
    return root.is_array() || root.is_object();
}

json toJson(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Nothing:
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return *v.boolean();
        case Value::Kind::Integer: return *v.integer();
        case Value::Kind::Real: return *v.real();
        case Value::Kind::Text: return Utf8::repaired(*v.text());
        case Value::Kind::Bytes: return Base64::encode(*v.bytes());
        case Value::Kind::List: {
            json arr = json::array();
            for (const auto& item : *v.list()) arr.push_back(toJson(item));
            return arr;
        }
        case Value::Kind::Dict: {
            // Repairing keys first makes two keys that differ only in bad bytes one member,
            // instead of a duplicate key in the output.
            json obj = json::object();
            for (const auto& [key, item] : *v.dict()) obj[Utf8::repaired(key)] = toJson(item);
            return obj;
        }
        case Value::Kind::Error: {
            const auto* e = v.error();
            return json{{"error", json{{"domain", Utf8::repaired(e->domain)}, {"code", e->code}}}};
        }
    }
    return nullptr;
}

std::string dump(const Value& value, int indent) {
    try {
        return toJson(value).dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";  // only when memory runs out
    }
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, TopLevel top, Error* error) {
    auto fail = [&](std::string why) -> std::optional<Value> {
        if (error) *error = Error(kErrorDomain, kErrorCode, std::move(why));
        return std::nullopt;
    };
    if (!Utf8::isValid(text)) return fail("The data couldn't be read because it isn't valid UTF-8.");
    std::optional<Value> value;
    ValueBuilder builder;
    try {
        // Only an object or a list is worth the fast way's setting up: the nlohmann path refuses
        // other text at its first character and reads a lone scalar at once.
        if (startsContainer(text)) value = readFast(text);
        if (!value) {
            const bool parsed = saxParse(text, builder);
            value = builder.take();
            if (!parsed || !value) return fail(builder.reason());
        }
    } catch (const std::exception&) {
        return fail("The data couldn't be read.");  // only when memory runs out
    }
    if (top == TopLevel::ContainerOnly && !value->isDict() && !value->isList())
        return fail("JSON text did not start with array or object.");
    return value;
}

bool Json::isValid(std::string_view text, TopLevel top) {
    if (!Utf8::isValid(text)) return false;
    try {
        if (startsContainer(text)) {
            if (const auto container = checkFast(text)) return *container || top == TopLevel::Any;
        }
        DepthChecker checker;
        return saxParse(text, checker) && (checker.container() || top == TopLevel::Any);
    } catch (const std::exception&) {
        return false;  // only when memory runs out
    }
}

std::string Json::write(const Value& value) { return dump(value, -1); }

std::string Json::writePretty(const Value& value) { return dump(value, 4); }

}  // namespace tirel::platform
