#pragma once

#include <string>

namespace tirel::demo {

class DemoGame;

// The game's part of a flow that a person plays in the desktop window with the real pages:
// it sets the sandbox up as the flow needs (the apps on the phone, the gateway's answer) and
// makes the SDK call that opens the first page; the person does the rest in the pages (a
// public sandbox account, guest / guest, logs in). Flows whose steps happen outside any page
// (the automatic login, the authorisations, the event log) are not among them: the scripted
// player plays those. Run-loop thread only; the game outlives this.
class HandPlay {
public:
    static constexpr const char* kGuestUser = "guest";
    static constexpr const char* kGuestPassword = "guest";

    explicit HandPlay(DemoGame& game);

    // Whether a person can play the flow.
    static bool playable(const std::string& flow);
    // Sets up and opens the flow's first page; false for a flow that is not playable.
    bool start(const std::string& flow);
    // What the person is to do, for the window's log line.
    static std::string hint(const std::string& flow);

private:
    DemoGame& game_;
};

}  // namespace tirel::demo
