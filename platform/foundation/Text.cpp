/*
 * Collects the views that forEachPiece() visits into owned strings, which can outlive the text.
 */
#include "platform/foundation/Text.h"

namespace tirel::platform {

std::vector<std::string> Text::split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    forEachPiece(text, separator, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

}  // namespace tirel::platform
