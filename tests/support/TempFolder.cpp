#include "tests/support/TempFolder.h"

#include <stdlib.h>

#include <system_error>

namespace tirel::testing {

TempFolder::TempFolder(const std::string& prefix) {
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (temp / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    // TIREL_TEST_KEEP_TEMP keeps what a run wrote, for the secrets check to search.
    if (getenv("TIREL_TEST_KEEP_TEMP")) return;
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace tirel::testing
