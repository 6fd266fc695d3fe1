#pragma once

namespace tirel::demo {

class FlowRun;

// The authorisation flows of the payment SDK, called as merchant code calls them: version 1
// through the wallet's authorisation entry (the portal way) and through the service's web page
// in the web cashier (the web way), and version 2, which travels like a payment. Stateless;
// run-loop thread only.
class AuthorisationFlows {
public:
    static void portal(FlowRun& run);
    static void web(FlowRun& run);
    static void version2(FlowRun& run);
};

}  // namespace tirel::demo
