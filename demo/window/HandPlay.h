#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FlowOutcome.h"

namespace tirel::demo {

class DemoGame;
struct Flow;

// A flow that a person plays in the desktop window with the real pages, and its judge. start()
// sets the sandbox up as the flow needs (the apps on the phone, the gateway's answer) and
// makes the SDK call that opens the flow's first page; a flow that needs a logged-in player
// while none is opens the login page first, and its own page once the player has logged in.
// The person does the rest in the pages (a public sandbox account, guest / guest, logs in).
// The flow has ended once the SDK has taken its pages, the web cashier and the alerts off the
// screen; it is then judged as its scripted run is, by what the game received and the sandbox
// saw meanwhile (the login saved, a hand-off read in full, the reply that reopened the game,
// the notification with its message), into an outcome that counts like a scripted one's.
// Flows whose steps happen outside any page (the automatic login, the authorisations, the
// event log) are not played by hand: the scripted player plays those. One flow at a time.
// Run-loop thread only; the game outlives this.
class HandPlay {
public:
    static constexpr const char* kGuestUser = "guest";
    static constexpr const char* kGuestPassword = "guest";

    explicit HandPlay(DemoGame& game);

    // Whether a person can play the flow.
    static bool playable(const std::string& flow);
    // Whether a flow is in play (started, not judged yet).
    bool busy() const { return play_.has_value(); }
    // Sets up and opens the flow's first page; false for a flow that is not playable or while
    // another one is in play.
    bool start(const Flow& flow);
    // What the person is to do now, for the window's log; empty while nothing is in play.
    std::string hint() const;
    // Looks at the game after what happened last: the outcome of the flow in play once it has
    // ended (then nothing is in play any more); nothing until then.
    std::optional<FlowOutcome> poll();
    // The flow in play when the person stops playing (the window closed): failed, unfinished.
    std::optional<FlowOutcome> abandon();

private:
    // What the game and the sandbox had seen when the flow started.
    struct Play {
        const Flow* flow = nullptr;
        bool waitingForLogin = false;  // the login page first; the flow's own page after it
        bool sawScreen = false;        // a page, the cashier or an alert has been up
        double start = 0;
        size_t notifications = 0, handOffs = 0, openedUrls = 0, gatewayRequests = 0, events = 0;
    };

    void openFirstPage(const Flow& flow);
    bool somethingOnScreen() const;
    FlowOutcome judge(const Play& play, std::vector<std::string> problems) const;

    DemoGame& game_;
    std::optional<Play> play_;
};

}  // namespace tirel::demo
