#include "sdk/cashier_ui/SdkResources.h"

#include <string_view>

namespace tirel {

const std::shared_ptr<SdkResources>& SdkResources::shared() {
    // Never destroyed: images cached for it may be asked for until the process ends.
    static const auto* const instance = new std::shared_ptr<SdkResources>(std::make_shared<SdkResources>());
    return *instance;
}

std::optional<std::string> SdkResources::infoString(const std::string& /*key*/) const { return std::nullopt; }

std::optional<std::vector<uint8_t>> SdkResources::resource(const std::string& relativePath) const {
    for (size_t i = 0; i < kFileCount; ++i)
        if (relativePath == std::string_view(kFiles[i].path))
            return std::vector<uint8_t>(kFiles[i].bytes, kFiles[i].bytes + kFiles[i].size);
    return std::nullopt;
}

}  // namespace tirel
