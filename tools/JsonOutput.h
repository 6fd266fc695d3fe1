#pragma once

#include <nlohmann/json.hpp>

#include <tirel/platform/foundation/Value.h>

namespace tirel::tool {

// Print one compact JSON object and a line feed on standard output. Texts that are not UTF-8
// (a command-line argument may hold any bytes) print with U+FFFD in place of the bad bytes,
// and a note on standard error says so, so that the output is never taken for the input.
void printJson(const platform::Value& value);
void printJson(const nlohmann::ordered_json& value);

}  // namespace tirel::tool
