/*
 * Prints a value as one line of JSON on standard output and reports on standard error when text
 * had to be repaired. A platform value is searched for bad text before it is written, while for a
 * nlohmann value the exception from a strict dump is the sign.
 */
#include "tools/JsonOutput.h"

#include <cstdio>
#include <string>

#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/Utf8.h"

namespace tirel::tool {

namespace {

bool hasTextThatIsNotUtf8(const platform::Value& value) {
    if (const std::string* text = value.text()) return !platform::Utf8::isValid(*text);
    if (const auto* list = value.list()) {
        for (const auto& item : *list)
            if (hasTextThatIsNotUtf8(item)) return true;
    }
    if (const auto* dict = value.dict()) {
        // Keys are printed as text too, so they are checked along with the members.
        for (const auto& [key, member] : *dict)
            if (!platform::Utf8::isValid(key) || hasTextThatIsNotUtf8(member)) return true;
    }
    return false;
}

void noteReplacedBytes() {
    std::fprintf(stderr, "tirel-tool: note: bytes that are not UTF-8 were printed as U+FFFD\n");
}

}  // namespace

void printJson(const platform::Value& value) {
    // Json::write repairs the text itself; the check only decides whether to say so.
    if (hasTextThatIsNotUtf8(value)) noteReplacedBytes();
    std::printf("%s\n", platform::Json::write(value).c_str());
}

void printJson(const nlohmann::ordered_json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::type_error&) {  // thrown for texts that are not UTF-8
        noteReplacedBytes();
        // Apart from the error handler these are dump's defaults, so the repaired output stays
        // compact and non-ASCII characters stay unescaped.
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::printf("%s\n", text.c_str());
}

}  // namespace tirel::tool
