#include "platform/foundation/Json.h"

#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

using nlohmann::json;

// Builds a Value straight from the parser's events, with an explicit stack instead of
// recursion, and refuses nesting beyond Json::kMaxDepth.
class ValueBuilder {
public:
    bool null() { return add(Value::null()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t i) { return add(Value(static_cast<int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) { return add(Value(static_cast<uint64_t>(u))); }
    bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(static_cast<double>(d))); }
    bool string(json::string_t& s) { return add(Value(std::move(s))); }
    bool binary(json::binary_t& b) { return add(Value(Value::Bytes(b.begin(), b.end()))); }
    bool start_object(std::size_t) { return open(Value(Value::Dict{})); }
    bool key(json::string_t& k) {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value(Value::List{})); }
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
    bool open(Value container) {
        if (open_.size() >= Json::kMaxDepth) {
            reason_ = "The data couldn't be read because it is nested too deeply.";
            return false;
        }
        keys_.emplace_back();
        open_.push_back(std::move(container));
        return true;
    }
    bool close() {
        Value done = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }
    bool add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (auto* list = open_.back().list()) {
            list->push_back(std::move(value));
        } else {
            (*open_.back().dict())[keys_.back()] = std::move(value);
        }
        return true;
    }

    std::vector<Value> open_;         // containers being filled, innermost last
    std::vector<std::string> keys_;   // the current key of each open container (unused for lists)
    std::optional<Value> result_;
    std::string reason_;
};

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
    ValueBuilder builder;
    bool parsed = false;
    try {
        parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true,
                                 /*ignore_comments=*/false);
    } catch (const std::exception&) {
        return fail("The data couldn't be read.");  // only when memory runs out
    }
    auto value = builder.take();
    if (!parsed || !value) return fail(builder.reason());
    if (top == TopLevel::ContainerOnly && !value->isDict() && !value->isList())
        return fail("JSON text did not start with array or object.");
    return value;
}

std::string Json::write(const Value& value) { return dump(value, -1); }

std::string Json::writePretty(const Value& value) { return dump(value, 4); }

}  // namespace tirel::platform
