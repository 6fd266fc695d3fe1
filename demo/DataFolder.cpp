#include "DataFolder.h"

namespace tirel::demo {

std::optional<std::filesystem::path> DataFolder::standard(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    if (xdgDataHome && std::filesystem::path(xdgDataHome).is_absolute())
        return std::filesystem::path(xdgDataHome) / "tirel-demo";
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "tirel-demo";
    return std::nullopt;
}

}  // namespace tirel::demo
