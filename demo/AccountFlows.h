#pragma once

namespace tirel::demo {

class FlowRun;

// The flows of the game-service layer that involve no payment: the first login through the
// login page, the automatic re-login, the user centre and an event report. Stateless; each
// function drives the game of the run from start to end. Run-loop thread only.
class AccountFlows {
public:
    static void login(FlowRun& run);
    static void autoLogin(FlowRun& run);
    static void center(FlowRun& run);
    static void eventLog(FlowRun& run);
};

}  // namespace tirel::demo
