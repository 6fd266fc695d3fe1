// A hosted page's command address, read every way the page controller reads one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/class/SdkCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const auto command = tirel::SdkCommand::parse(address);
    if (!command) return 0;
    if (command->address() != address) std::abort();
    (void)command->kind();
    (void)command->closesPage();
    (void)command->value();
    (void)command->restAfterFirstEquals();
    (void)command->queryPairs();
    (void)command->loginValues();
    (void)command->order();
    return 0;
}
