#pragma once

#include "sandbox/GatewayCrypto.h"

namespace tirel::testing {

// The gateway's key pairs for tests. Making one is slow, so each is made once, on first use,
// and kept for the whole program; the two differ, for a key that replaces another or a seal
// under the wrong one. Any thread.
const sandbox::GatewayCrypto& gatewayKeys();
const sandbox::GatewayCrypto& otherGatewayKeys();

}  // namespace tirel::testing
