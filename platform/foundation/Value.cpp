/*
 * Reads typed contents and walks nested dictionaries without failing: a missing key or a value of
 * another kind leads to one shared empty value, so lookups can be chained.
 */
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

namespace {
// Static, so the references handed out stay valid after the call.
const Value& nothing() {
    static const Value value;
    return value;
}
}  // namespace

std::optional<std::string> Value::textValue() const {
    if (const auto* s = text()) return *s;
    return std::nullopt;
}

std::optional<double> Value::numberValue() const {
    if (const auto* i = integer()) return static_cast<double>(*i);
    if (const auto* d = real()) return *d;
    return std::nullopt;
}

const Value& Value::operator[](const std::string& key) const {
    const auto* d = dict();
    if (!d) return nothing();
    auto it = d->find(key);
    return it == d->end() ? nothing() : it->second;
}

bool Value::has(const std::string& key) const {
    const auto* d = dict();
    return d && d->count(key) != 0;
}

void Value::set(const std::string& key, Value value) {
    // Only an empty value turns into a dictionary; a string or number is left as it was and the
    // new entry is dropped.
    if (isNothing()) data_ = Dict{};
    if (auto* d = dict()) (*d)[key] = std::move(value);
}

void Value::remove(const std::string& key) {
    if (auto* d = dict()) d->erase(key);
}

const Value& Value::at(std::initializer_list<const char*> path) const {
    // An empty path returns this value itself.
    const Value* current = this;
    for (const char* key : path) {
        if (!current->isDict()) return nothing();
        current = &(*current)[key];
    }
    return *current;
}

}  // namespace tirel::platform
