#include "platform/foundation/Json.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

using nlohmann::json;

Value fromJson(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return Value::null();
        case json::value_t::boolean: return Value(j.get<bool>());
        case json::value_t::number_integer: return Value(j.get<int64_t>());
        case json::value_t::number_unsigned: {
            auto u = j.get<uint64_t>();
            if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<int64_t>(u));
            return Value(static_cast<double>(u));
        }
        case json::value_t::number_float: return Value(j.get<double>());
        case json::value_t::string: return Value(j.get<std::string>());
        case json::value_t::array: {
            Value::List list;
            list.reserve(j.size());
            for (const auto& item : j) list.push_back(fromJson(item));
            return Value(std::move(list));
        }
        case json::value_t::object: {
            Value::Dict dict;
            for (auto it = j.begin(); it != j.end(); ++it) dict[it.key()] = fromJson(it.value());
            return Value(std::move(dict));
        }
        default: return Value();
    }
}

json toJson(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Nothing:
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return *v.boolean();
        case Value::Kind::Integer: return *v.integer();
        case Value::Kind::Real: return *v.real();
        case Value::Kind::Text: return *v.text();
        case Value::Kind::Bytes: return Base64::encode(*v.bytes());
        case Value::Kind::List: {
            json arr = json::array();
            for (const auto& item : *v.list()) arr.push_back(toJson(item));
            return arr;
        }
        case Value::Kind::Dict: {
            json obj = json::object();
            for (const auto& [key, item] : *v.dict()) obj[key] = toJson(item);
            return obj;
        }
        case Value::Kind::Error: {
            const auto* e = v.error();
            return json{{"error", json{{"domain", e->domain}, {"code", e->code}}}};
        }
    }
    return nullptr;
}

std::string dumpSafe(const Value& value, int indent) {
    return toJson(value).dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, TopLevel top, Error* error) {
    auto fail = [&](const std::string& why) -> std::optional<Value> {
        if (error) *error = Error(kErrorDomain, kErrorCode, why);
        return std::nullopt;
    };
    if (!Utf8::isValid(text)) return fail("The data is not valid UTF-8.");
    json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("The data couldn't be read because it isn't in the correct format.");
    if (top == TopLevel::ContainerOnly && !parsed.is_object() && !parsed.is_array())
        return fail("JSON text did not start with array or object.");
    return fromJson(parsed);
}

std::string Json::write(const Value& value) { return dumpSafe(value, -1); }

std::string Json::writePretty(const Value& value) { return dumpSafe(value, 4); }

}  // namespace tirel::platform
