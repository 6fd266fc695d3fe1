#pragma once

namespace tirel::demo {

class FlowRun;

// The payment flows, each started from the hosted pay page as a player would: through the
// wallet app (direct hand-off), through the Fendix app and in the web cashier (both routed by
// the gateway), the gateway's offer to download the wallet, and a gateway failure. Each ends
// with the result shown in the pay page and the page's pay command. Stateless; run-loop
// thread only.
class PaymentFlows {
public:
    static void payWallet(FlowRun& run);
    static void payFendix(FlowRun& run);
    static void payWeb(FlowRun& run);
    static void downloadOffer(FlowRun& run);
    static void gatewayFailure(FlowRun& run);
};

}  // namespace tirel::demo
