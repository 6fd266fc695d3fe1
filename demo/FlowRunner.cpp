/*
 * Takes a list of flows through one shared game and turns each into an outcome, in list order. A
 * flow that fails doesn't stop the ones after it.
 */
#include "FlowRunner.h"

#include "DemoGame.h"
#include "FlowCatalog.h"
#include "FlowRun.h"
#include "Timeline.h"
#include "TimelineReport.h"

namespace tirel::demo {

FlowRunner::FlowRunner(DemoGame& game, Printer print) : game_(game), print_(std::move(print)) {}

std::vector<FlowOutcome> FlowRunner::run(const std::vector<const Flow*>& flows) {
    std::vector<FlowOutcome> outcomes;
    for (size_t i = 0; i < flows.size(); ++i) outcomes.push_back(runOne(*flows[i], i + 1, flows.size()));
    return outcomes;
}

FlowOutcome FlowRunner::runOne(const Flow& flow, size_t index, size_t count) {
    auto& timeline = game_.timeline();
    print_(TimelineReport::flowHeading(index, count, flow.name, flow.title));
    timeline.setFlow(flow.name);
    // Taken before the set-up login, so the flow's seconds include it.
    const double start = timeline.elapsed();
    FlowOutcome outcome{flow.name, flow.title, flow.expectation, {}, 0};

    if (flow.needsLogin && !game_.hasLoggedIn()) {
        timeline.record(EventKind::Note, "set-up: this flow needs a logged-in player, so the game logs in first");
        // The set-up gets a FlowRun of its own, so its problems can be told apart by their prefix.
        FlowRun setUp(game_);
        FlowCatalog::login().run(setUp);
        for (const auto& problem : setUp.problems()) outcome.problems.push_back("set-up: " + problem);
    }
    // A failed set-up skips the flow itself, which could only add misleading problems; the outcome
    // then keeps the set-up's.
    if (outcome.problems.empty()) {
        FlowRun run(game_);
        flow.run(run);
        outcome.problems = run.problems();
    }
    if (!outcome.passed()) game_.clearScreen();
    game_.snapshot(flow.name + "-done");

    outcome.seconds = timeline.elapsed() - start;
    timeline.setFlow("");
    print_(TimelineReport::flowResult(outcome));
    return outcome;
}

}  // namespace tirel::demo
