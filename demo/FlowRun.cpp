/*
 * Gathers the problems of one flow while writing its steps to the game's timeline; failed
 * expectations and timed-out waits meet in fail(), which does both.
 */
#include "FlowRun.h"

#include "DemoGame.h"
#include "Timeline.h"
#include <tirel/platform/foundation/Value.h>

namespace tirel::demo {

FlowRun::FlowRun(DemoGame& game) : game_(game) {}

void FlowRun::call(const std::string& text) {
    game_.timeline().record(EventKind::Call, text, {{"event", platform::Value("call")}});
}

void FlowRun::note(const std::string& text) { game_.timeline().record(EventKind::Note, text); }

bool FlowRun::expect(bool holds, const std::string& what) {
    if (!holds) fail(what);
    return holds;
}

// `what` has to read well after "expected", as in "the pay page to have closed"; the stored
// problem leaves that word out.
void FlowRun::fail(const std::string& what) {
    problems_.push_back(what);
    game_.timeline().record(EventKind::Check, "expected " + what, {{"event", platform::Value("problem")}});
}

bool FlowRun::waitFor(const std::function<bool()>& done, const std::string& what, double timeout) {
    if (game_.waitFor(done, timeout)) return true;
    fail(what + " (timed out)");
    return false;
}

}  // namespace tirel::demo
