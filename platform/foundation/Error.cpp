/*
 * Builds an error's text from domain and code, then the quoted detail unless empty.
 */
#include <tirel/platform/foundation/Error.h>

namespace tirel::platform {

std::string Error::description() const {
    std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code);
    if (!detail.empty()) text += " \"" + detail + "\"";
    return text;
}

}  // namespace tirel::platform
