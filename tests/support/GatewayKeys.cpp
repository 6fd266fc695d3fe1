#include "tests/support/GatewayKeys.h"

namespace tirel::testing {

// Never destroyed: a test's detached work may still use them as the program ends.
const sandbox::GatewayCrypto& gatewayKeys() {
    static const auto* keys = new sandbox::GatewayCrypto();
    return *keys;
}

const sandbox::GatewayCrypto& otherGatewayKeys() {
    static const auto* keys = new sandbox::GatewayCrypto();
    return *keys;
}

}  // namespace tirel::testing
