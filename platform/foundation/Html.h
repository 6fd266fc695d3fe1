#pragma once

#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {

// Helpers for writing HTML text. Stateless; callable from any thread.
class TIREL_EXPORT Html {
public:
    // Replaces & < > " ' with their character references, so that the text stands safely
    // inside a quoted attribute value or as element text. Other bytes, UTF-8 included, are
    // kept as they are.
    static std::string escapeAttribute(std::string_view text);
};

}  // namespace tirel::platform
